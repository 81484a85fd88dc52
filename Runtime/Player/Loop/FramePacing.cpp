/*
 * Computes the wanted frame rate and whether the swap alone can pace it, and implements the
 * sleep-then-spin wait that PaceFrameAndUpdateTime runs once per frame before updating time.
 */
#include "Player/Loop/FramePacing.h"
#include "Core/Hooks/PlayerLoopServices.h"
#include "Core/Time/FrameState.h"
#include "Core/Time/RealTime.h"
#include "Graphics/QualitySettings.h"
#include "Player/Managers/TimeManager.h"
#include "Player/Startup/CommandLine.h"
#include <cmath>

float ComputeWantedFrameRate(int32_t vSyncCount, int32_t refreshRate, int32_t targetFrameRate)
{
    float fps;
    // E.g. vSyncCount 2 on a 144 Hz screen gives 72 fps; vSyncCount 1 with an unknown refresh rate
    // gives 60.
    if (vSyncCount >= 1)
        fps = float(refreshRate > 0 ? refreshRate : 60) / float(vSyncCount);
    else
        fps = float(targetFrameRate);
    // This also keeps a zero or negative targetFrameRate from reaching the 1 / framesPerSecond
    // division in WaitForFrame.
    if (fps <= 0.0f || fps > kMaxPacedFrameRate)
        fps = kMaxPacedFrameRate;
    return fps;
}

bool NeedsSoftwareFrameWait(int32_t vSyncCount, int32_t maxSwapInterval)
{
    // E.g. vSyncCount 3 with a maximum swap interval of 2 needs a software wait, and a maximum of
    // 0 makes every vSyncCount need one.
    return vSyncCount == 0 || vSyncCount > maxSwapInterval;
}

FrameWaitResult WaitForFrame(float framesPerSecond, double& lastFrameMark, bool interactive)
{
    const double now = GetRealTime();
    if (std::fabs(float(now) - float(lastFrameMark)) <= 1e-6f && interactive)
    {
        lastFrameMark = GetRealTime();
        return FrameWaitResult::ReleasedAtOnce;
    }
    // E.g. 60 fps gives 1/60 - 0.0001, about 0.0165667 s.
    const double interval = 1.0 / double(framesPerSecond) - kFrameIntervalSlack;
    if (interval <= now - lastFrameMark)
    {
        lastFrameMark = GetRealTime();
        return FrameWaitResult::Late;
    }
    // The spin below then waits out whatever part of the interval the sleep left.
    SleepForSeconds(interval - (now - lastFrameMark));

    double checkpoint = GetRealTime();
    int32_t reads = 0;
    for (;;)
    {
        const double t = GetRealTime();
        if (interval <= t - lastFrameMark)
            break;
        // The clock is compared with the value seen at the previous check, once every
        // kSpinReadsPerClockCheck reads.
        if (++reads == kSpinReadsPerClockCheck)
        {
            // A clock that does not move would hold the frame for ever.
            if (t == checkpoint)
            {
                lastFrameMark = GetRealTime();
                return FrameWaitResult::ClockStopped;
            }
            checkpoint = t;
            reads = 0;
        }
    }
    // E.g. a frame released 2 ms after its due time leaves the next one 2 ms less to wait.
    lastFrameMark += interval;
    return FrameWaitResult::OnTime;
}

void PaceFrameAndUpdateTime(TimeManager& time)
{
    const PlayerLoopServices& services = GetPlayerLoopServices();
    const QualitySettings* quality = GetQualitySettings();
    const int32_t vSyncCount = quality ? quality->GetCurrent().vSyncCount : 0;
    const int32_t refreshRate = services.screen.getRefreshRate ? services.screen.getRefreshRate() : 0;
    const float fps = ComputeWantedFrameRate(vSyncCount, refreshRate, GetTargetFrameRate());

    // A VR hook that returns true has paced the frame itself, and no software wait runs.
    const bool pacedByVR = services.pacing.vrWaitForFrame && services.pacing.vrWaitForFrame(fps);
    if (!pacedByVR)
    {
        const int32_t maxSwapInterval =
            services.graphics.getMaxSwapInterval ? services.graphics.getMaxSwapInterval() : 0;
        if (NeedsSoftwareFrameWait(vSyncCount, maxSwapInterval))
            WaitForFrame(fps, time.LastFrameMark(), IsInteractive());
    }
    // Truncates, e.g. 60 Hz at vSyncCount 7 records 8 (60/7 is about 8.57); 0 means pacing is not
    // by vertical sync.
    time.SetVSyncFrameRate(vSyncCount >= 1 ? int32_t(fps) : 0);
    time.Update();
}
