#pragma once
// Helpers of the frame loop and time tests: a clock that moves only when a test moves it (or by a set
// amount per reading and per sleep), a log capture that keeps each message's classification, and a
// fixture that gives every test a fresh time manager in slot 7 and empty hook and service tables.
#include "Core/Hooks/PlayerLoopHooks.h"
#include "Core/Hooks/PlayerLoopServices.h"
#include "Core/Log/Log.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ObjectStore.h"
#include "Core/Time/FrameState.h"
#include "Core/Time/RealTime.h"
#include "ManagerTestSupport.h"
#include "Player/Loop/FrameTimingStats.h"
#include "Player/Managers/TimeManager.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace looptest
{
// The real-time clock of the tests. Every reading returns `now` and then moves it by `advancePerRead`; a
// sleep is recorded and moves `now` by the slept time times `sleepAccuracy`. The wall clock of the phase
// timings moves by `wallStepPerRead` per reading.
struct FakeClock
{
    static inline double now = 0;
    static inline double advancePerRead = 0;
    static inline double sleepAccuracy = 1.0;
    static inline int64_t reads = 0;
    static inline std::vector<double> sleeps;
    static inline uint64_t wallNanoseconds = 0;
    static inline uint64_t wallStepPerRead = 0;

    static double Read()
    {
        ++reads;
        const double t = now;
        now += advancePerRead;
        return t;
    }
    static uint64_t ReadWall()
    {
        const uint64_t t = wallNanoseconds;
        wallNanoseconds += wallStepPerRead;
        return t;
    }
    static void Sleep(double seconds)
    {
        sleeps.push_back(seconds);
        now += seconds * sleepAccuracy;
    }
    static void Install(double start)
    {
        now = start;
        advancePerRead = 0;
        sleepAccuracy = 1.0;
        reads = 0;
        sleeps.clear();
        wallNanoseconds = 0;
        wallStepPerRead = 0;
        RealTimeClock clock;
        clock.realTime = &Read;
        clock.wallClockNanoseconds = &ReadWall;
        clock.sleep = &Sleep;
        SetRealTimeClock(&clock);
    }
    static void Uninstall() { SetRealTimeClock(nullptr); }
};

struct LoggedMessage
{
    std::string text;
    LogType type;
};

class TypedLogCapture
{
public:
    TypedLogCapture()
    {
        Messages().clear();
        RegisterLogListener(&Listener);
    }
    ~TypedLogCapture() { UnregisterLogListener(&Listener); }
    TypedLogCapture(const TypedLogCapture&) = delete;
    TypedLogCapture& operator=(const TypedLogCapture&) = delete;
    std::vector<LoggedMessage> Take()
    {
        std::vector<LoggedMessage> out;
        out.swap(Messages());
        return out;
    }

private:
    static void Listener(const char* message, const char*, LogType type, bool)
    {
        Messages().push_back({message, type});
    }
    static std::vector<LoggedMessage>& Messages()
    {
        static std::vector<LoggedMessage> messages;
        return messages;
    }
};

class LoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { mgrtest::RegisterEngineClassesForTests(); }
    void SetUp() override
    {
        FakeClock::Install(100.0);
        // Other tests of this binary may have wired the player; each loop test starts from empty tables and
        // gives the wiring back afterwards.
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedServices = GetPlayerLoopServices();
        m_SavedTargetFrameRate = GetTargetFrameRate();
        m_SavedFlags = GetFrameFlags();
        GetPlayerLoopHooks() = PlayerLoopHooks();
        GetPlayerLoopServices() = PlayerLoopServices();
        ResetFrameState();
        ResetFrameTimingStats();
        time = CreateObject<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, time);
        time->ResetTime();
    }
    void TearDown() override
    {
        ResetFrameTimingStats();
        DestroySingleObject(time);
        ResetManagerSlots();
        FakeClock::Uninstall();
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopServices() = m_SavedServices;
        SetTargetFrameRate(m_SavedTargetFrameRate);
        GetFrameFlags() = m_SavedFlags;
    }
    // Moves real time on and runs the per-frame time update.
    void TimeFrame(double realSeconds)
    {
        FakeClock::now += realSeconds;
        time->Update();
    }
    // Runs fixed steps until the fixed clock has caught up; returns how many ran.
    int CatchUpFixedSteps()
    {
        int steps = 0;
        while (time->StepFixedTime())
            ++steps;
        return steps;
    }
    // Past the frames that restart after a reset: the next update advances by real time.
    void WarmUp()
    {
        TimeFrame(0.0);
        TimeFrame(0.01);
        CatchUpFixedSteps();
    }

    TimeManager* time = nullptr;

private:
    PlayerLoopHooks m_SavedHooks;
    PlayerLoopServices m_SavedServices;
    int32_t m_SavedTargetFrameRate = -1;
    FrameFlags m_SavedFlags;
};
} // namespace looptest
