#include "Player/Managers/TimeManager.h"
#include "Core/Log/Log.h"
#include <algorithm>
#include <cmath>

void TimeManager::SetFixedDeltaTime(float seconds)
{
    if (std::isnan(seconds))
        seconds = 0.02f;
    m_FixedDeltaTime = std::clamp(seconds, kMinFixedDeltaTime, kMaxFixedDeltaTime);
    if (!(m_MaximumDeltaTime >= m_FixedDeltaTime))
        m_MaximumDeltaTime = m_FixedDeltaTime;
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
    SetFixedDeltaTime(m_FixedDeltaTime);
    SetMaximumDeltaTime(m_MaximumDeltaTime);
    if (!(m_TimeScale >= 0.0f && m_TimeScale <= 100.0f))
        m_TimeScale = 1.0f;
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
