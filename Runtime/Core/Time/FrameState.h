#pragma once
// Engine-wide frame state that every layer may read: the wanted frame rate that scripts set, the frame
// flags of the frame loop and the engine's frame index. Main thread only.
#include <cstdint>

// Frames per second the game asks for; -1 (the start value) or any value <= 0 means "as fast as allowed".
// Scripts read and write it without checks.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t framesPerSecond);

struct FrameFlags
{
    bool insidePlayerLoop = false;  // a frame is running; guards against re-entry
    bool frameNeedsPresent = false; // a rendered frame waits to be presented
    bool presentRequested = true;   // present at the end of this frame (the first frame and after a resize)
};

FrameFlags& GetFrameFlags();

// Counts finished frames; the frame loop advances it at the end of each frame.
uint32_t GetEngineFrameIndex();
// Advances the index and returns the index of the frame that just finished.
uint32_t AdvanceEngineFrameIndex();

// Back to the start values (target frame rate -1, flags as above, index 0). For tests and a new start.
void ResetFrameState();
