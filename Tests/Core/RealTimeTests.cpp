// The real-time clock: seconds since its origin from gettimeofday, the wall clock in nanoseconds, and a
// replacement clock that takes over each reading it fills and gives the readings back when removed.
#include "Core/Time/FrameState.h"
#include "Core/Time/RealTime.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <vector>

namespace
{
std::vector<double>& Slept()
{
    static std::vector<double> slept;
    return slept;
}
} // namespace

TEST(RealTime, ReadsGettimeofdayFromItsOriginAndTheReplacementWhileInstalled)
{
    const double first = GetRealTime();
    EXPECT_GE(first, 0.0);
    timeval now;
    gettimeofday(&now, nullptr);
    const int64_t systemNanoseconds = int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_usec) * 1000;
    // Both are read from the same clock within this test: far less than a second apart.
    EXPECT_LT(std::llabs(int64_t(GetWallClockNanoseconds()) - systemNanoseconds), 1000000000ll);
    EXPECT_GE(GetRealTime(), first);

    RealTimeClock clock;
    clock.realTime = [] { return 42.5; };
    clock.sleep = [](double seconds) { Slept().push_back(seconds); };
    SetRealTimeClock(&clock);
    EXPECT_EQ(GetRealTime(), 42.5);
    SleepForSeconds(0.25);
    EXPECT_EQ(Slept(), std::vector<double>{0.25});
    // A member left empty keeps the system's reading.
    EXPECT_LT(std::llabs(int64_t(GetWallClockNanoseconds()) - systemNanoseconds), 1000000000ll);

    SetRealTimeClock(nullptr);
    const double after = GetRealTime();
    EXPECT_GE(after, first);
    EXPECT_LT(after, first + 3600.0);
}

TEST(FrameState, StartsWithAnUnlimitedRateAndAFirstPresentRequested)
{
    SetTargetFrameRate(75);
    GetFrameFlags().insidePlayerLoop = true;
    GetFrameFlags().presentRequested = false;
    const uint32_t finished = AdvanceEngineFrameIndex();
    EXPECT_EQ(GetEngineFrameIndex(), finished + 1);
    ResetFrameState();
    EXPECT_EQ(GetTargetFrameRate(), -1);
    EXPECT_FALSE(GetFrameFlags().insidePlayerLoop);
    EXPECT_FALSE(GetFrameFlags().frameNeedsPresent);
    EXPECT_TRUE(GetFrameFlags().presentRequested);
    EXPECT_EQ(GetEngineFrameIndex(), 0u);
}
