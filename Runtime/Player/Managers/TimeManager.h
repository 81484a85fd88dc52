#pragma once
// The project's time settings (the global manager of slot 7): the fixed step, the largest game-time step
// of one frame and the time scale. The clocks of the frame loop grow beside them.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"

class TimeManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(TimeManager, 5, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(TimeManager)
public:
    static constexpr float kMinFixedDeltaTime = 0.0001f;
    static constexpr float kMaxFixedDeltaTime = 10.0f;

    TimeManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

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

    // Loaded values obey the same clamping as the setters.
    void AwakeAfterLoad(int32_t loadMode) override;

protected:
    float m_FixedDeltaTime = 0.02f;         // "Fixed Timestep"
    float m_MaximumDeltaTime = 1.0f / 3.0f; // "Maximum Allowed Timestep"
    float m_TimeScale = 1.0f;               // "m_TimeScale"
};

inline TimeManager* GetTimeManager()
{
    return static_cast<TimeManager*>(GetGlobalManager(kTimeManagerSlot));
}
