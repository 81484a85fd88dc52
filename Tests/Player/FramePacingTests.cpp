/*
 * Tests frame pacing: how the wanted frame rate follows from the vSync count, refresh rate and
 * target rate, when a software wait is needed, and how WaitForFrame moves the frame mark. The
 * fixture's FakeClock stands in for time; each case installs a start time and sets sleepAccuracy
 * and advancePerRead before calling, then reads back the recorded sleeps and read count. The last
 * test drives PaceFrameAndUpdateTime through the quality settings and the player-loop service
 * hooks.
 */
#include "Graphics/QualitySettings.h"
#include "LoopTestSupport.h"
#include "Player/Loop/FramePacing.h"

using namespace looptest;

namespace
{
using FramePacingTest = LoopTest;
} // namespace

TEST(FramePacingRules, WantedFrameRateFromVSyncOrTargetCappedAtAThousand)
{
    struct Case
    {
        int32_t vSyncCount, refreshRate, targetFrameRate;
        float expect;
    };
    // With vSync 0 the target is used, and a negative, zero or above-1000 target gives the cap of
    // 1000; with vSync on, the target is ignored and the rate is refresh / vSync, a refresh of 0
    // or below counts as 60, still capped: 2 at 144 gives 72, 3 at 100 gives 33.3.
    for (Case c :
         {Case{0, 60, -1, 1000.0f}, Case{0, 60, 2000, 1000.0f}, Case{0, 60, 0, 1000.0f},
          Case{0, 60, 30, 30.0f}, Case{2, 60, 500, 30.0f}, Case{1, 0, -1, 60.0f}, Case{1, -5, -1, 60.0f},
          Case{2, 144, -1, 72.0f}, Case{1, 2400, -1, 1000.0f}, Case{3, 100, -1, 100.0f / 3.0f}})
        EXPECT_FLOAT_EQ(ComputeWantedFrameRate(c.vSyncCount, c.refreshRate, c.targetFrameRate), c.expect)
            << c.vSyncCount << " " << c.refreshRate << " " << c.targetFrameRate;

    struct WaitCase
    {
        int32_t vSyncCount, maxSwapInterval;
        bool expectWait;
    };
    // A wait is needed when vSync is off or the vSync count exceeds the largest swap interval: 2
    // against 1 waits, 2 against 4 and 1 against 1 do not.
    for (WaitCase c : {WaitCase{0, 0, true}, WaitCase{0, 4, true}, WaitCase{1, 0, true}, WaitCase{2, 1, true},
                       WaitCase{2, 4, false}, WaitCase{1, 1, false}})
        EXPECT_EQ(NeedsSoftwareFrameWait(c.vSyncCount, c.maxSwapInterval), c.expectWait)
            << c.vSyncCount << " " << c.maxSwapInterval;
}

TEST_F(FramePacingTest, WaitForFrameReleasesRestartsOrAdvancesTheMarkByWholeIntervals)
{
    struct Case
    {
        const char* name;
        double mark, now;
        float fps;
        bool interactive;
        double sleepAccuracy;
        double advancePerRead;
        FrameWaitResult expectResult;
        double expectMark;
        int expectSleeps;
    };
    // The interval is 0.1 ms shorter than 1 / fps.
    const double interval100 = 1.0 / 100.0 - 0.0001; // 0.0099
    // A frame is late once more than one interval has passed since the mark: the mark then jumps
    // to the current time without sleeping. Otherwise one sleep covers the rest of the interval,
    // 0.0099 - 0.005 = 0.0049 in the half-interval cases, and the mark advances by exactly one
    // interval.
    for (Case c : {
             // With the mark equal to now, an interactive wait returns at once and keeps the mark,
             // while a non-interactive one sleeps a full interval.
             Case{"mark equals now, interactive", 10.0, 10.0, 100, true, 1.0, 0,
                  FrameWaitResult::ReleasedAtOnce, 10.0, 0},
             Case{"mark equals now, batch", 10.0, 10.0, 100, false, 1.0, 1e-6, FrameWaitResult::OnTime,
                  10.0 + interval100, 1},
             Case{"late frame", 10.0, 10.5, 60, true, 1.0, 0, FrameWaitResult::Late, 10.5, 0},
             Case{"just over one interval", 10.0, 10.0 + interval100 + 1e-7, 100, true, 1.0, 0,
                  FrameWaitResult::Late, 10.0 + interval100 + 1e-7, 0},
             Case{"under-sleeping clock, spin finishes", 10.0, 10.005, 100, true, 0.5, 1e-5,
                  FrameWaitResult::OnTime, 10.0 + interval100, 1},
             Case{"exact sleep", 10.0, 10.005, 100, true, 1.0, 1e-8, FrameWaitResult::OnTime,
                  10.0 + interval100, 1},
             Case{"stopped clock", 10.0, 10.005, 100, true, 0.0, 0, FrameWaitResult::ClockStopped, 10.005, 1},
         })
    {
        SCOPED_TRACE(c.name);
        FakeClock::Install(c.now);
        FakeClock::sleepAccuracy = c.sleepAccuracy;
        FakeClock::advancePerRead = c.advancePerRead;
        double mark = c.mark;
        // mark is updated in place; in the stopped-clock case it ends at the unchanged time 10.005
        // after its one sleep.
        EXPECT_EQ(WaitForFrame(c.fps, mark, c.interactive), c.expectResult);
        EXPECT_NEAR(mark, c.expectMark, 1e-9);
        ASSERT_EQ(int(FakeClock::sleeps.size()), c.expectSleeps);
        if (c.expectSleeps == 1)
        {
            EXPECT_NEAR(FakeClock::sleeps[0], interval100 - (c.now - c.mark), 1e-9);
        }
    }
}

// At 60 frames per second the mark 4.999 leaves about 0.0156 to wait, but sleeping does not move
// the clock; WaitForFrame gives up after roughly a thousand reads and sets the mark to the time it
// read.
TEST_F(FramePacingTest, StoppedClockGivesUpAfterAThousandUnchangedReads)
{
    FakeClock::Install(5.0);
    FakeClock::sleepAccuracy = 0.0;
    double mark = 4.999;
    EXPECT_EQ(WaitForFrame(60.0f, mark, true), FrameWaitResult::ClockStopped);
    EXPECT_GE(FakeClock::reads, 1000);
    EXPECT_LE(FakeClock::reads, 1010);
    EXPECT_EQ(mark, 5.0);
}

TEST_F(FramePacingTest, TheMarkAdvancesByWholeIntervalsUntilAFrameIsLate)
{
    // 50 frames per second; each entry is the work of one frame after its release.
    FakeClock::Install(0.001);
    FakeClock::advancePerRead = 1e-8;
    // At 50 fps the interval is 0.0199; the clock starts 1 ms after mark 0, so the first sleep is
    // interval - 0.001.
    const double interval = 1.0 / 50.0 - 0.0001;
    double mark = 0.0;
    struct Frame
    {
        double work;
        FrameWaitResult expectResult;
        double expectSleep; // 0: no sleep
    };
    int index = 0;
    for (Frame f :
         {Frame{0.005, FrameWaitResult::OnTime, interval - 0.001},
          Frame{0.017, FrameWaitResult::OnTime, interval - 0.005},
          Frame{0.005, FrameWaitResult::OnTime, interval - 0.017},
          Frame{0.03, FrameWaitResult::OnTime, interval - 0.005}, Frame{0.005, FrameWaitResult::Late, 0.0}})
    {
        SCOPED_TRACE(index);
        FakeClock::sleeps.clear();
        const double markBefore = mark;
        const double released = FakeClock::now;
        ASSERT_EQ(WaitForFrame(50.0f, mark, true), f.expectResult);
        if (f.expectResult == FrameWaitResult::OnTime)
        {
            // After frame n the mark is exactly n + 1 intervals, not the time the sleep ended, so
            // clock reads do not add drift; each sleep is the interval less the previous frame's
            // work.
            EXPECT_NEAR(mark, interval * (index + 1), 1e-9);
            ASSERT_EQ(FakeClock::sleeps.size(), 1u);
            EXPECT_NEAR(FakeClock::sleeps[0], f.expectSleep, 1e-6);
        }
        else
        {
            EXPECT_TRUE(FakeClock::sleeps.empty());
            // The 0.03 of work before the last wait exceeds one interval, so the mark restarts at
            // the release time instead of catching up by intervals.
            EXPECT_GT(mark, markBefore + interval);
            EXPECT_NEAR(mark, released, 1e-6);
        }
        FakeClock::now += f.work;
        ++index;
    }
}

TEST_F(FramePacingTest, PacingWaitsOnlyWhenTheSwapCannotHonourTheVSyncCount)
{
    QualitySettings* quality = CreateObject<QualitySettings>();
    quality->Reset();
    SetGlobalManager(kQualitySettingsSlot, quality);
    // The service hooks are capture-free lambdas, so per-case values reach them through these
    // statics.
    static int32_t maxSwap = 0;
    static int32_t vrCalls = 0;
    static float vrFps = 0;
    static bool vrAccepts = false;
    GetPlayerLoopServices().screen.getRefreshRate = [] { return int32_t(60); };
    GetPlayerLoopServices().graphics.getMaxSwapInterval = [] { return maxSwap; };

    struct Case
    {
        int32_t vSyncCount;
        int32_t maxSwapInterval;
        int32_t targetFrameRate;
        bool vrInstalled, vrAccepting;
        bool expectSleep;
        int32_t expectVSyncFrameRate;
        float expectVRRate;
    };
    // Without a VR hook, a sleep happens when vSync is off or the swap limit is below the vSync
    // count, and the vSync frame rate is 60 / vSync or 0. An installed hook is called once with
    // the wanted rate, 60 or the target 90; when it accepts, no sleep follows even with a swap
    // limit of 0.
    for (Case c : {Case{2, 4, -1, false, false, false, 30, 0}, Case{2, 1, -1, false, false, true, 30, 0},
                   Case{0, 4, 200, false, false, true, 0, 0}, Case{0, 0, -1, false, false, true, 0, 0},
                   Case{1, 0, -1, true, true, false, 60, 60}, Case{0, 0, 90, true, false, true, 0, 90}})
    {
        SCOPED_TRACE(c.vSyncCount);
        SCOPED_TRACE(c.maxSwapInterval);
        quality->m_QualitySettings[size_t(quality->GetCurrentIndex())].vSyncCount = c.vSyncCount;
        maxSwap = c.maxSwapInterval;
        SetTargetFrameRate(c.targetFrameRate);
        vrCalls = 0;
        vrFps = 0;
        vrAccepts = c.vrAccepting;
        // Cleared every case so a hook installed earlier is not called again.
        GetPlayerLoopServices().pacing.vrWaitForFrame = nullptr;
        if (c.vrInstalled)
            GetPlayerLoopServices().pacing.vrWaitForFrame = [](float fps)
            {
                ++vrCalls;
                vrFps = fps;
                return vrAccepts;
            };
        FakeClock::sleeps.clear();
        FakeClock::advancePerRead = 1e-8;
        // Half an interval of the slowest case after the last release, so a software wait must sleep.
        time->LastFrameMark() = FakeClock::now - 0.0001;
        const int32_t framesBefore = time->GetFrameCount();
        PaceFrameAndUpdateTime(*time);
        EXPECT_EQ(!FakeClock::sleeps.empty(), c.expectSleep);
        EXPECT_EQ(time->GetVSyncFrameRate(), c.expectVSyncFrameRate);
        // Each call counts one frame, whether it slept, relied on the swap or went through the VR
        // hook.
        EXPECT_EQ(time->GetFrameCount(), framesBefore + 1);
        EXPECT_EQ(vrCalls, c.vrInstalled ? 1 : 0);
        EXPECT_FLOAT_EQ(vrFps, c.expectVRRate);
    }
    DestroySingleObject(quality);
}
