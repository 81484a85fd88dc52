/*
 * Checks the time manager's clocks against a fake real-time clock supplied by the loop fixture.
 * Each TimeFrame call passes the given seconds of real time and runs one frame, and
 * CatchUpFixedSteps returns how many fixed steps it ran. The tests cover the restart frames after
 * a reset, delta clamping and smoothing, time scale limits, capture framerate, the fixed clock and
 * its setters, scene-load restarts, loading and the clocks the delayed-call queue reads.
 */
#include "LoopTestSupport.h"
#include "Scene/DelayedCallManager.h"
#include <cmath>
#include <limits>

using namespace looptest;

namespace
{
using TimeManagerTest = LoopTest;
// Tolerance for game times that sum float steps in double.
constexpr double kNear = 1e-9;
} // namespace

// After a reset, the first frame advances nothing whatever the real time: frame count 1, game time
// 0, delta 0.02. The second frame advances by 0.02 times the scale, while unscaled time still
// takes the full 3 s twice, 6.0 in all.
TEST_F(TimeManagerTest, FirstFramesAfterResetAdvanceNothingThenTheRestartStep)
{
    for (float scale : {1.0f, 2.0f, 0.5f})
    {
        SCOPED_TRACE(scale);
        time->SetTimeScale(scale);
        time->ResetTime();

        TimeFrame(3.0);
        EXPECT_EQ(time->GetFrameCount(), 1);
        EXPECT_EQ(time->GetCurTime(), 0.0);
        EXPECT_EQ(time->GetDeltaTime(), 0.02f);
        // The first fixed step after a reset runs at fixed time 0 without advancing it.
        ASSERT_TRUE(time->StepFixedTime());
        EXPECT_EQ(time->GetFixedTime(), 0.0);
        EXPECT_EQ(time->GetCurTime(), 0.0);
        EXPECT_FALSE(time->StepFixedTime());

        TimeFrame(3.0);
        // Built as a float product widened to double so that EXPECT_EQ can compare the game time
        // exactly.
        const double restartStep = double(0.02f * scale);
        EXPECT_EQ(time->GetCurTime(), restartStep);
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), float(restartStep));
        EXPECT_FLOAT_EQ(time->GetSmoothDeltaTime(), float(restartStep));
        EXPECT_DOUBLE_EQ(time->GetUnscaledTime(), 6.0);
        EXPECT_DOUBLE_EQ(time->GetUnscaledDeltaTime(), 3.0);

        // From the third frame on, real time moves the game clock (scaled).
        TimeFrame(0.0625);
        EXPECT_NEAR(time->GetCurTime() - restartStep, double(0.0625f * scale), kNear);
        EXPECT_EQ(time->GetFrameCount(), 3);
        EXPECT_EQ(time->GetRenderedFrameCount(), 3);
    }
}

// The weight follows w = 0.8w + 0.2 from 0, and k = 0.2 / w. Each smooth delta moves by k toward
// the raw delta: 0.05 + 5/9 × (0.03 − 0.05) = 0.0388889, then 0.0388889 + 0.409836 × (0.04 −
// 0.0388889) = 0.0393443.
TEST_F(TimeManagerTest, SmoothingRestartsWithTheRawDeltaThenBlends)
{
    WarmUp(); // the restart frame leaves a smoothing weight of 0
    struct Step
    {
        double real;
        float expectSmooth;
    };
    // weight 0.2 (k = 1), then 0.36 (k = 5/9), then 0.488 (k = 0.409836)
    for (Step step : {Step{0.05, 0.05f}, Step{0.03, 0.0388889f}, Step{0.04, 0.0393443f}})
    {
        TimeFrame(step.real);
        EXPECT_NEAR(time->GetDeltaTime(), step.real, 1e-6);
        EXPECT_NEAR(time->GetSmoothDeltaTime(), step.expectSmooth, 1e-6) << step.real;
    }
    EXPECT_NEAR(time->GetDynamicTime().smoothingWeight, 0.488f, 1e-6);
}

// A 2 s frame is clamped to the maximum delta and then scaled, for example 1/3 × 2.5 = 0.8333333.
// With a 0.02 fixed step the count is the whole number of steps in that delta: 0.3333 gives 16,
// 0.1667 gives 8, 0.11 gives 5 and 0.8333 gives 41.
TEST_F(TimeManagerTest, LongFramesAreClampedAndBoundTheFixedSteps)
{
    struct Case
    {
        float scale;
        float maximumDelta;
        float expectDelta;
        int expectSteps; // with the fixed clock level with the frame clock
    };
    for (Case c : {Case{1.0f, 1.0f / 3.0f, 0.33333334f, 16}, Case{0.5f, 1.0f / 3.0f, 0.16666667f, 8},
                   Case{1.0f, 0.11f, 0.11f, 5}, Case{2.5f, 1.0f / 3.0f, 0.8333333f, 41}})
    {
        SCOPED_TRACE(c.scale);
        SCOPED_TRACE(c.maximumDelta);
        time->ResetTime();
        time->SetTimeScale(1.0f);
        WarmUp();
        // A fixed clock trailing the frame clock would add a step to these counts, as the next
        // test shows.
        ASSERT_EQ(time->GetFixedTime(), time->GetDynamicTime().curFrameTime);
        time->SetTimeScale(c.scale);
        time->SetMaximumDeltaTime(c.maximumDelta);

        TimeFrame(2.0);
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), c.expectDelta);
        EXPECT_EQ(CatchUpFixedSteps(), c.expectSteps);

        // Game time is re-anchored: the next frame advances by its own real time only.
        const double before = time->GetCurTime();
        TimeFrame(0.0625);
        EXPECT_NEAR(time->GetCurTime() - before, double(0.0625f * c.scale), 1e-7);
        // Puts back the 1/3 maximum that the other cases start from.
        time->SetMaximumDeltaTime(1.0f / 3.0f);
    }
}

// 0.0390625 / 0.02 = 1.95, so one step runs and leaves 0.0190625 behind. The clamped 2 s frame
// then adds 1/3, giving 0.3523958, or 17.6 steps, so 17 run instead of the 16 seen from a level
// start.
TEST_F(TimeManagerTest, AFixedClockBehindTheFrameClockRunsOneMoreStep)
{
    WarmUp();
    TimeFrame(0.0390625);
    EXPECT_EQ(CatchUpFixedSteps(), 1); // the fixed clock now trails by about 0.019 s
    TimeFrame(2.0);
    EXPECT_EQ(CatchUpFixedSteps(), 17);
    EXPECT_LE(time->GetFixedTime(), time->GetDynamicTime().curFrameTime);
}

// At scale 0 the delta reads 0 and its inverse reads 1, not infinity, and no fixed step runs after
// the first. Real time is neither scaled nor clamped: 0.5 + 0.5 + 0.1 + 2.0 + 0.0 + 1e-7 =
// 3.1000001 for both unscaled time and time since startup.
TEST_F(TimeManagerTest, TimeScaleZeroFreezesGameTimeButNotRealTime)
{
    time->SetTimeScale(0.0f);
    TimeFrame(0.5);
    EXPECT_EQ(CatchUpFixedSteps(), 1); // the first fixed step after a reset still runs
    TimeFrame(0.5);
    EXPECT_EQ(time->GetDeltaTime(), 0.0f);
    for (double real : {0.1, 2.0, 0.0, 1e-7})
    {
        TimeFrame(real);
        EXPECT_EQ(time->GetCurTime(), 0.0);
        EXPECT_EQ(time->GetDeltaTime(), 0.0f);
        EXPECT_EQ(time->GetDynamicTime().invDeltaTime, 1.0f);
        EXPECT_EQ(CatchUpFixedSteps(), 0);
    }
    EXPECT_NEAR(time->GetUnscaledTime(), 3.1000001, kNear);
    EXPECT_NEAR(time->GetRealtimeSinceStartup(), 3.1000001, kNear);
}

// A scale of 1.0000005 advances by exactly 0.0625, as 1 does, while 1.01 and 0.99 advance by the
// float product. The 1e-12 tolerance is far smaller than the 3e-8 gap between the two results.
TEST_F(TimeManagerTest, ScaleWithinAMillionthOfOneFollowsRealTimeExactly)
{
    struct Case
    {
        float scale;
        double expectAdvance;
    };
    for (Case c : {Case{1.0f, 0.0625}, Case{1.0000005f, 0.0625}, Case{1.01f, double(0.0625f * 1.01f)},
                   Case{0.99f, double(0.0625f * 0.99f)}})
    {
        SCOPED_TRACE(c.scale);
        time->ResetTime();
        WarmUp();
        time->SetTimeScale(c.scale);
        const double before = time->GetCurTime();
        TimeFrame(0.0625);
        EXPECT_NEAR(time->GetCurTime() - before, c.expectAdvance, 1e-12);
        time->SetTimeScale(1.0f);
    }
}

// The 1e-6 real step is raised to 1e-5 before scaling: scale 2 gives 2e-5, not the 1e-5 floor.
// 2e-5 is above the threshold, so its inverse is 50000.
TEST_F(TimeManagerTest, TinyRealStepsStillAdvanceByTheMinimumStep)
{
    struct Case
    {
        float scale;
        float expectDelta;
        float expectInverse;
    };
    // A step of exactly 1e-5 is not above the threshold, so its inverse reads 1.
    for (Case c : {Case{1.0f, 1e-5f, 1.0f}, Case{2.0f, 2e-5f, 50000.0f}})
    {
        SCOPED_TRACE(c.scale);
        time->ResetTime();
        WarmUp();
        time->SetTimeScale(c.scale);
        TimeFrame(1e-6);
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), c.expectDelta);
        EXPECT_NEAR(time->GetDynamicTime().invDeltaTime, c.expectInverse, c.expectInverse * 1e-4);
    }
}

// With a capture framerate of 25, each frame advances 1/25 = 0.04 s times the scale, whatever its
// real time. This holds even for the first frame after the reset, which otherwise advances
// nothing.
TEST_F(TimeManagerTest, CaptureFramerateAdvancesByWholeCaptureFramesRegardlessOfRealTime)
{
    for (float scale : {1.0f, 0.5f})
    {
        SCOPED_TRACE(scale);
        time->ResetTime();
        time->SetTimeScale(scale);
        time->SetCaptureFramerate(25);
        double expected = 0;
        for (double real : {2.0, 0.0, 0.001, 5.0})
        {
            TimeFrame(real);
            // Summed as widened float products so that the total stays within EXPECT_DOUBLE_EQ's
            // few units in the last place.
            expected += double(0.04f * scale);
            EXPECT_DOUBLE_EQ(time->GetCurTime(), expected) << real;
            EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.04f * scale);
        }
    }
}

// Inside a fixed step the current time and delta read the fixed clock, with delta and smooth delta
// both 0.02, and the fixed record's lastFrameTime trails by one step. They return to the frame
// clock only when StepFixedTime returns false, so the loop has to run until then.
TEST_F(TimeManagerTest, FixedStepReadsTheFixedClockAndUpdateTheFrameClock)
{
    WarmUp();
    TimeFrame(0.05);
    const double frameTime = time->GetDynamicTime().curFrameTime;
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_TRUE(time->IsInsideFixedStep());
    EXPECT_EQ(time->GetCurTime(), time->GetFixedTime());
    EXPECT_EQ(time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetSmoothDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetFixedTimeRecord().lastFrameTime + double(0.02f), time->GetFixedTime());
    while (time->StepFixedTime())
    {
    }
    EXPECT_FALSE(time->IsInsideFixedStep());
    EXPECT_EQ(time->GetCurTime(), frameTime);
    EXPECT_NEAR(time->GetDeltaTime(), 0.05, 1e-6);
}

// The fixed step is clamped to the range 0.0001 to 10. The maximum delta is raised to at least the
// fixed step, so 1/3 becomes 0.5 or 10, but it is never lowered, so 12 stays. The fixed record's
// delta, smooth delta and inverse follow the new step.
TEST_F(TimeManagerTest, SettersClampTheFixedAndMaximumSteps)
{
    struct FixedCase
    {
        float value;
        float startMaximum;
        float expectFixed;
        float expectMaximum;
    };
    for (FixedCase c :
         {FixedCase{0.0f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f},
          FixedCase{-5.0f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f}, FixedCase{20.0f, 1.0f / 3.0f, 10.0f, 10.0f},
          FixedCase{20.0f, 12.0f, 10.0f, 12.0f}, FixedCase{0.5f, 1.0f / 3.0f, 0.5f, 0.5f},
          FixedCase{0.05f, 1.0f / 3.0f, 0.05f, 1.0f / 3.0f}})
    {
        SCOPED_TRACE(c.value);
        // Restoring 0.02 first keeps the previous case's fixed step from raising the maximum set
        // on the next line.
        time->SetFixedDeltaTime(0.02f);
        time->SetMaximumDeltaTime(c.startMaximum);
        time->SetFixedDeltaTime(c.value);
        EXPECT_EQ(time->GetFixedDeltaTime(), c.expectFixed);
        EXPECT_EQ(time->GetMaximumDeltaTime(), c.expectMaximum);
        EXPECT_EQ(time->GetFixedTimeRecord().deltaTime, c.expectFixed);
        EXPECT_EQ(time->GetFixedTimeRecord().smoothDeltaTime, c.expectFixed);
        EXPECT_FLOAT_EQ(time->GetFixedTimeRecord().invDeltaTime, 1.0f / c.expectFixed);
    }

    time->SetFixedDeltaTime(0.02f);
    struct MaximumCase
    {
        float value;
        float expect;
    };
    // A maximum below the fixed step is raised to it, so 0.001 reads 0.02.
    for (MaximumCase c : {MaximumCase{0.001f, 0.02f}, MaximumCase{0.5f, 0.5f}, MaximumCase{0.02f, 0.02f}})
    {
        time->SetMaximumDeltaTime(c.value);
        EXPECT_EQ(time->GetMaximumDeltaTime(), c.expect) << c.value;
    }
}

// Values from 0 to 100 inclusive are taken without a message. Negatives, values above 100, NaN and
// infinity log one error and keep the previous scale.
TEST_F(TimeManagerTest, TimeScaleOutsideZeroToHundredIsRefusedWithAnError)
{
    struct Case
    {
        float value;
        bool accepted;
    };
    for (Case c : {Case{0.0f, true}, Case{100.0f, true}, Case{50.0f, true}, Case{-0.001f, false},
                   Case{100.01f, false}, Case{std::numeric_limits<float>::quiet_NaN(), false},
                   Case{std::numeric_limits<float>::infinity(), false}})
    {
        SCOPED_TRACE(c.value);
        // Set before the capture starts, so that a refused value can be compared with a known
        // scale and this call's own messages are not counted.
        time->SetTimeScale(0.75f);
        TypedLogCapture log;
        time->SetTimeScale(c.value);
        std::vector<LoggedMessage> messages = log.Take();
        if (c.accepted)
        {
            EXPECT_EQ(time->GetTimeScale(), c.value);
            EXPECT_TRUE(messages.empty());
        }
        else
        {
            EXPECT_EQ(time->GetTimeScale(), 0.75f);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "Time.timeScale is out of range. Needs to be between 0 and 100.");
            EXPECT_EQ(messages[0].type, kLogTypeError);
        }
    }
}

// With the pause restart, the 5 s frame advances only the 0.02 restart step, and the next frame's
// smooth delta equals its raw 0.05, so smoothing starts over. Without it, the frame is clamped to
// 1/3, and that long delta keeps the smooth value more than 0.01 away from 0.05.
TEST_F(TimeManagerTest, PauseRestartReplacesThePausedRealTimeWithTheRestartStep)
{
    struct Case
    {
        bool pauseRestart;
        float expectDelta;
    };
    for (Case c : {Case{true, 0.02f}, Case{false, 0.33333334f}})
    {
        SCOPED_TRACE(c.pauseRestart);
        time->ResetTime();
        WarmUp();
        TimeFrame(0.05);
        TimeFrame(0.03);
        if (c.pauseRestart)
            time->SetPauseRestart();
        TimeFrame(5.0);
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), c.expectDelta);
        TimeFrame(0.05);
        EXPECT_NEAR(time->GetDeltaTime(), 0.05, 1e-6);
        if (c.pauseRestart) // the frame after the restart takes the raw delta
            EXPECT_NEAR(time->GetSmoothDeltaTime(), 0.05, 1e-6);
        else
            EXPECT_GT(std::fabs(time->GetSmoothDeltaTime() - 0.05f), 0.01f);
    }
}

// After DidFinishLoadingScene, the next frame advances neither game time nor time since level
// load, and the fixed clock stays put. The frame after that advances both by the 0.02 restart
// step, despite 0.4 s of real time.
TEST_F(TimeManagerTest, FinishedSceneLoadRestartsTimeSinceLevelLoadButNotTheFixedClock)
{
    WarmUp();
    TimeFrame(0.05);
    CatchUpFixedSteps();
    const double gameTime = time->GetCurTime();
    const double fixedTime = time->GetFixedTime();

    time->DidFinishLoadingScene();
    TimeFrame(0.4);
    EXPECT_EQ(time->GetCurTime(), gameTime);
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    EXPECT_EQ(time->GetFixedTime(), fixedTime);

    TimeFrame(0.4);
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), double(0.02f), kNear);
    EXPECT_NEAR(time->GetCurTime(), gameTime + double(0.02f), kNear);
}

TEST_F(TimeManagerTest, ResetTimeReturnsEveryClockToItsStart)
{
    WarmUp();
    TimeFrame(0.5);
    time->SetCaptureFramerate(30);
    time->DidFinishLoadingScene();
    FakeClock::now += 7.0;
    time->ResetTime();
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_EQ(time->GetFixedTime(), 0.0);
    EXPECT_EQ(time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetDynamicTime().invDeltaTime, 50.0f);
    EXPECT_EQ(time->GetSmoothDeltaTime(), 0.0f);
    EXPECT_EQ(time->GetFrameCount(), 0);
    EXPECT_EQ(time->GetRenderedFrameCount(), 0);
    EXPECT_EQ(time->GetCaptureFramerate(), 0);
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    EXPECT_EQ(time->GetUnscaledTime(), 0.0);
    EXPECT_TRUE(time->IsFirstFrameAfterReset());
    EXPECT_TRUE(time->IsRestartDelta());
    EXPECT_EQ(time->GetRealtimeSinceStartup(), 0.0);
    EXPECT_EQ(time->GetFixedTimeRecord().invDeltaTime, 50.0f);
}

// After AwakeAfterLoad, the fixed record of the copy made by mgrtest::RoundTrip carries the loaded
// 0.05 step, which gives an inverse of 20. The copy is destroyed at the end of the test.
TEST_F(TimeManagerTest, LoadedFixedStepReachesTheFixedClock)
{
    time->SetFixedDeltaTime(0.05f);
    TimeManager* copy = mgrtest::RoundTrip(*time);
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(copy->GetFixedDeltaTime(), 0.05f);
    EXPECT_EQ(copy->GetFixedTimeRecord().deltaTime, 0.05f);
    EXPECT_FLOAT_EQ(copy->GetFixedTimeRecord().invDeltaTime, 20.0f);
    DestroySingleObject(copy);
}

// The null check guards the callback calls below. During a fixed step the active time follows the
// fixed clock, which after the 0.05 s frame still trails the frame time.
TEST_F(TimeManagerTest, DelayedCallQueueReadsTheTimeManagersClocks)
{
    DelayedCallClocks& clocks = GetDelayedCallManager().GetClocks();
    ASSERT_NE(clocks.frameTime, nullptr);
    WarmUp();
    TimeFrame(0.05);
    EXPECT_EQ(clocks.frameTime(), time->GetDynamicTime().curFrameTime);
    EXPECT_EQ(clocks.frameCount(), time->GetFrameCount());
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(clocks.activeTime(), time->GetFixedTime());
    EXPECT_EQ(clocks.fixedTime(), time->GetFixedTime());
    EXPECT_NE(clocks.activeTime(), clocks.frameTime());
}
