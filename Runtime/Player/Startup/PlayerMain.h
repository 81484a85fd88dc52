#pragma once
// The player's whole life: start-up in its fixed order, the first scene, the frame loop, the quit and the
// teardown. Returns the process exit code.
#include <cstdint>

int PlayerMain(int argc, char** argv);

// The frame loop of a player without a window: runs frames until the game quits (through a script, the
// quit protocol or "-quit-after-frames"). quitAfterFrames < 0 means no limit.
void RunHeadlessFrameLoop(bool batchMode, int32_t quitAfterFrames);
