#pragma once
// Frame pacing: the first step of each frame holds the frame back until its time has come, then advances
// the time manager. Without a vertical sync that the swap honours, pacing sleeps for most of the wait and
// spins on the real-time clock for the rest; the release mark advances by whole intervals, so a late frame
// is followed by earlier ones and the average rate holds. Any rate caps at 1000 frames per second.
#include <cstdint>

class TimeManager;

inline constexpr float kMaxPacedFrameRate = 1000.0f;
// Subtracted from each paced interval so that the clock's resolution does not lose frames.
inline constexpr double kFrameIntervalSlack = 0.0001;
// Clock reads between checks that the real-time clock still moves.
inline constexpr int32_t kSpinReadsPerClockCheck = 1000;

// The wanted frame rate: the refresh rate (60 when unknown) divided by vSyncCount when vSyncCount >= 1,
// else targetFrameRate; values <= 0 or above 1000 give 1000.
float ComputeWantedFrameRate(int32_t vSyncCount, int32_t refreshRate, int32_t targetFrameRate);

// True when the frame must be paced in software: no vertical sync, or more than the swap can honour.
bool NeedsSoftwareFrameWait(int32_t vSyncCount, int32_t maxSwapInterval);

enum class FrameWaitResult
{
    ReleasedAtOnce, // interactive player whose mark equals now: the mark restarts
    Late,           // a whole interval had already passed: the mark restarts at now
    OnTime,         // slept and spun until the interval passed: the mark advances by one interval
    ClockStopped,   // the clock did not move during a spin check: the mark restarts at now
};

// Waits until one interval of 1 / framesPerSecond - 0.0001 s has passed since lastFrameMark (framesPerSecond
// > 0) and moves the mark.
FrameWaitResult WaitForFrame(float framesPerSecond, double& lastFrameMark, bool interactive);

// The whole pacing step: decide the rate from the current quality level, the screen and targetFrameRate,
// let a VR device pace when it accepts the rate, otherwise wait when the swap does not pace; record the
// vertical-sync frame rate; then run the time manager's per-frame update.
void PaceFrameAndUpdateTime(TimeManager& time);
