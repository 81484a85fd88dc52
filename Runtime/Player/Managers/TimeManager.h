#pragma once
// The project's time settings (the global manager of slot 7) and every clock the game sees: the frame
// clock, the fixed-step clock, unscaled real time, the time scale and the frame counters. The frame loop
// calls Update once per frame and StepFixedTime until it answers false. Main thread only; no locks.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"

struct TimeRecord
{
    double curFrameTime = 0;
    double lastFrameTime = 0;
    float deltaTime = 0;
    float smoothDeltaTime = 0;
    float smoothingWeight = 0;
    float invDeltaTime = 0; // 1 / deltaTime, or 1 when deltaTime <= 1e-5
};

class TimeManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(TimeManager, 5, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(TimeManager)
public:
    static constexpr float kMinFixedDeltaTime = 0.0001f;
    static constexpr float kMaxFixedDeltaTime = 10.0f;
    // The step of the frame after a reset, a scene load or a pause change, before scaling.
    static constexpr float kRestartDeltaTime = 0.02f;
    static constexpr float kMinimumDeltaTime = 1e-5f;

    // Starts with every clock at zero, then resets (ResetTime).
    TimeManager(MemoryLabel label, CreationMode mode);

    float GetFixedDeltaTime() const { return m_FixedDeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }

    // Clamped to [0.0001, 10]; raises the maximum step to it when that is smaller.
    void SetFixedDeltaTime(float seconds);
    // The larger of the value and the fixed step.
    void SetMaximumDeltaTime(float seconds);
    // Accepted for 0..100; otherwise "Time.timeScale is out of range. Needs to be between 0 and 100." is
    // logged and the scale stays.
    void SetTimeScale(float scale);

    // Loaded values obey the same clamping as the setters; the fixed clock takes the fixed step.
    void AwakeAfterLoad(int32_t loadMode) override;

    // Once per frame, after frame pacing: counts the frame and advances the frame clock.
    void Update();
    // True: run one fixed step now (the fixed clock has advanced and is the active clock). False: the fixed
    // clock has caught up with the frame clock, which is active again.
    bool StepFixedTime();
    // Back to the start: game time 0, the next frame advances nothing, the one after by 0.02 s scaled.
    void ResetTime();
    // A scene finished loading: time since level load restarts, and the next frames restart like a reset
    // (the fixed clock is not reset). Scene loading calls it.
    void DidFinishLoadingScene();
    // The pause state changed: the next frame advances by 0.02 s scaled instead of the real time passed.
    void SetPauseRestart();
    double GetRealtimeSinceStartup() const;

    // What scripts read ("Time" properties).
    double GetCurTime() const { return m_ActiveTime.curFrameTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.curFrameTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.curFrameTime; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    void SetCaptureFramerate(int32_t framesPerSecond) { m_CaptureFramerate = framesPerSecond; }

    const TimeRecord& GetDynamicTime() const { return m_DynamicTime; }
    const TimeRecord& GetFixedTimeRecord() const { return m_FixedTime; }
    const TimeRecord& GetActiveTime() const { return m_ActiveTime; }
    bool IsInsideFixedStep() const { return m_InsideFixedStep; }
    bool IsFirstFrameAfterReset() const { return m_FirstFrameAfterReset; }
    bool IsRestartDelta() const { return m_RestartDelta; }

    // Frame pacing's bookkeeping.
    double& LastFrameMark() { return m_LastFrameMark; }
    int32_t GetVSyncFrameRate() const { return m_VSyncFrameRate; }
    void SetVSyncFrameRate(int32_t framesPerSecond) { m_VSyncFrameRate = framesPerSecond; }

protected:
    float m_FixedDeltaTime = 0.02f;         // "Fixed Timestep"
    float m_MaximumDeltaTime = 1.0f / 3.0f; // "Maximum Allowed Timestep"
    float m_TimeScale = 1.0f;               // "m_TimeScale"

private:
    void ApplyFixedDeltaTimeToFixedClock();
    void ResetClocks();

    TimeRecord m_FixedTime;
    TimeRecord m_DynamicTime;
    TimeRecord m_ActiveTime;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    int32_t m_CaptureFramerate = 0;
    double m_ZeroTime = 0;          // real time minus game time
    double m_RealtimeStartTime = 0; // real time at the last reset
    double m_LevelLoadOffset = 0;   // minus the game time at which the last scene finished loading
    double m_UnscaledTime = 0;
    double m_UnscaledDeltaTime = 0;
    bool m_FirstFrameAfterReset = false;
    bool m_RestartDelta = false;
    bool m_FirstFixedFrameAfterReset = false;
    bool m_InsideFixedStep = false;
    double m_LastFrameMark = 0;
    int32_t m_VSyncFrameRate = -1;
};

inline TimeManager* GetTimeManager()
{
    return static_cast<TimeManager*>(GetGlobalManager(kTimeManagerSlot));
}

// Points the delayed-call queue's clocks at the time manager of slot 7 (fixed, frame and active time and
// the frame count; 0 while the slot is empty). The time manager does it on reset and after load.
void ConnectDelayedCallClocksToTime();
