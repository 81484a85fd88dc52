/*
 * Implements the game clocks. Update advances the frame clock from real time, clamped and scaled,
 * and StepFixedTime then moves the fixed clock in fixed steps until it reaches the frame clock.
 * The active clock that scripts read is a copy of whichever of the two is running. Reset, scene
 * load and pause flags make the next frames use a set step. The delayed-call queue reads these
 * clocks through functions that give 0 while slot 7 is empty.
 */
#include "Player/Managers/TimeManager.h"
#include "Core/Log/Log.h"
#include "Core/Time/RealTime.h"
#include "Scene/DelayedCallManager.h"
#include <algorithm>
#include <cmath>

namespace
{
void SetDeltaTime(TimeRecord& record, float deltaTime)
{
    record.deltaTime = deltaTime;
    // This guards the division: a step of 0 (time scale 0) gives an inverse of 1.
    record.invDeltaTime = deltaTime > TimeManager::kMinimumDeltaTime ? 1.0f / deltaTime : 1.0f;
}

double FixedClockNow()
{
    const TimeManager* time = GetTimeManager();
    return time ? time->GetFixedTime() : 0.0;
}

double FrameClockNow()
{
    const TimeManager* time = GetTimeManager();
    return time ? time->GetDynamicTime().curFrameTime : 0.0;
}

double ActiveClockNow()
{
    const TimeManager* time = GetTimeManager();
    return time ? time->GetCurTime() : 0.0;
}

int32_t FrameCountNow()
{
    const TimeManager* time = GetTimeManager();
    return time ? time->GetFrameCount() : 0;
}
} // namespace

void ConnectDelayedCallClocksToTime()
{
    DelayedCallClocks& clocks = GetDelayedCallManager().GetClocks();
    clocks.fixedTime = &FixedClockNow;
    clocks.frameTime = &FrameClockNow;
    clocks.activeTime = &ActiveClockNow;
    clocks.frameCount = &FrameCountNow;
}

TimeManager::TimeManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode)
{
    // Managers may be constructed on a loading thread: the delayed-call queue is connected by ResetTime and
    // AwakeAfterLoad on the main thread.
    ResetClocks();
}

void TimeManager::ApplyFixedDeltaTimeToFixedClock()
{
    // The fixed clock always steps by the fixed step, smoothed or not.
    SetDeltaTime(m_FixedTime, m_FixedDeltaTime);
    m_FixedTime.smoothDeltaTime = m_FixedDeltaTime;
    if (m_InsideFixedStep)
        m_ActiveTime = m_FixedTime;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    // NaN would pass through the clamp, so it becomes the default 0.02 s; 20 s clamps to 10 s.
    if (std::isnan(seconds))
        seconds = 0.02f;
    m_FixedDeltaTime = std::clamp(seconds, kMinFixedDeltaTime, kMaxFixedDeltaTime);
    if (!(m_MaximumDeltaTime >= m_FixedDeltaTime))
        m_MaximumDeltaTime = m_FixedDeltaTime;
    ApplyFixedDeltaTimeToFixedClock();
}

void TimeManager::SetMaximumDeltaTime(float seconds)
{
    m_MaximumDeltaTime = seconds >= m_FixedDeltaTime ? seconds : m_FixedDeltaTime;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::AwakeAfterLoad(int32_t loadMode)
{
    // The fixed step is clamped first, so the maximum is compared against the clamped value.
    SetFixedDeltaTime(m_FixedDeltaTime);
    SetMaximumDeltaTime(m_MaximumDeltaTime);
    if (!(m_TimeScale >= 0.0f && m_TimeScale <= 100.0f))
        m_TimeScale = 1.0f;
    ConnectDelayedCallClocksToTime();
}

void TimeManager::ResetTime()
{
    ResetClocks();
    ConnectDelayedCallClocksToTime();
}

void TimeManager::ResetClocks()
{
    m_DynamicTime = TimeRecord();
    SetDeltaTime(m_DynamicTime, kRestartDeltaTime);
    m_FixedTime.curFrameTime = m_FixedTime.lastFrameTime = 0;
    m_FixedTime.smoothingWeight = 0;
    m_InsideFixedStep = false;
    ApplyFixedDeltaTimeToFixedClock();
    m_FirstFrameAfterReset = m_RestartDelta = m_FirstFixedFrameAfterReset = true;
    m_ActiveTime = m_DynamicTime;
    m_FrameCount = m_RenderedFrameCount = m_CaptureFramerate = 0;
    m_ZeroTime = m_RealtimeStartTime = GetRealTime();
    m_LevelLoadOffset = m_UnscaledTime = m_UnscaledDeltaTime = 0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;

    const double now = GetRealTime();
    const double previousUnscaled = m_UnscaledTime;
    m_UnscaledTime = now - m_RealtimeStartTime;
    m_UnscaledDeltaTime = m_UnscaledTime - previousUnscaled;

    const double e = m_DynamicTime.curFrameTime;
    double t;
    // With a capture frame rate, each frame advances by a set amount whatever real time passed,
    // e.g. 30 fps at scale 1 gives 1/30 s.
    if (m_CaptureFramerate >= 1)
        t = e + double(float(1.0 / double(m_CaptureFramerate)) * m_TimeScale);
    else if (m_FirstFrameAfterReset)
    {
        // The first frame after a reset counts itself and unscaled time but leaves the frame clock
        // and its step as they were.
        m_FirstFrameAfterReset = false;
        return;
    }
    else if (m_RestartDelta)
        t = e + double(kRestartDeltaTime * m_TimeScale);
    else
    {
        const double unscaledGameTime = now - m_ZeroTime;
        // This is the real time passed since the last frame, in game terms; a 0.5 s hitch with the
        // default 1/3 s maximum advances by 0.333 s at scale 1.
        const double d = unscaledGameTime - e;
        if (d > double(m_MaximumDeltaTime))
            t = e + double(m_MaximumDeltaTime * m_TimeScale);
        else if (d < double(kMinimumDeltaTime))
            t = e + double(kMinimumDeltaTime * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 1e-6f)
            t = unscaledGameTime;
        else
            t = e + double(float(d) * m_TimeScale);
    }

    m_DynamicTime.lastFrameTime = e;
    m_DynamicTime.curFrameTime = t;
    SetDeltaTime(m_DynamicTime, float(t - e));
    // Re-anchor game time to real time, so that a clamped or scaled frame does not make later ones jump.
    m_ZeroTime = now - t;

    // The weight starts at 0 and goes 0.2, 0.36, 0.488 and on toward 1, so k is 1 on the first
    // frame (the smoothed step equals the step) and falls toward 0.2.
    m_DynamicTime.smoothingWeight = 0.8f * m_DynamicTime.smoothingWeight + 0.2f;
    const float k = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = m_DynamicTime.deltaTime * k + m_DynamicTime.smoothDeltaTime * (1.0f - k);

    m_ActiveTime = m_DynamicTime;
    // The weight is cleared after the copy to the active clock, so the frame after a restart
    // starts smoothing afresh.
    if (m_RestartDelta)
    {
        m_RestartDelta = false;
        m_DynamicTime.smoothingWeight = 0;
    }
}

bool TimeManager::StepFixedTime()
{
    // With a frame clock of 0.05, a fixed clock of 0 and a step of 0.02, the fixed clock steps to
    // 0.02 and then 0.04, and the loop ends because 0.06 would pass 0.05.
    if (m_DynamicTime.curFrameTime < m_FixedTime.curFrameTime + double(m_FixedDeltaTime) &&
        !m_FirstFixedFrameAfterReset)
    {
        m_InsideFixedStep = false;
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    // The first step after a reset runs at the current fixed time without advancing it.
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.curFrameTime += double(m_FixedDeltaTime);
    m_InsideFixedStep = true;
    m_FirstFixedFrameAfterReset = false;
    m_ActiveTime = m_FixedTime;
    return true;
}

void TimeManager::DidFinishLoadingScene()
{
    // Time since level load becomes the current time plus this offset, so a scene loaded at 12.5 s
    // reads 0.5 s at 13 s.
    m_LevelLoadOffset = -m_DynamicTime.curFrameTime;
    m_FirstFrameAfterReset = true;
    m_RestartDelta = true;
}

void TimeManager::SetPauseRestart()
{
    m_RestartDelta = true;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetRealTime() - m_RealtimeStartTime;
}

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedDeltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}

PLORN_IMPLEMENT_OBJECT(TimeManager)
PLORN_IMPLEMENT_SERIALIZE(TimeManager)
