/*
 * Each function uses the matching member of the replacement clock when it is set, else
 * gettimeofday or nanosleep; SetRealTimeClock replaces all members at once.
 */
#include "Core/Time/RealTime.h"
#include <cerrno>
#include <sys/time.h>
#include <time.h>

namespace
{
RealTimeClock gReplacement;

double SecondsOfDay()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) * 1e-6;
}
} // namespace

double GetRealTime()
{
    if (gReplacement.realTime)
        return gReplacement.realTime();
    const double now = SecondsOfDay();
    // The first reading becomes the origin, so it returns exactly 0.
    static const double origin = now;
    return now - origin;
}

uint64_t GetWallClockNanoseconds()
{
    if (gReplacement.wallClockNanoseconds)
        return gReplacement.wallClockNanoseconds();
    timeval now;
    gettimeofday(&now, nullptr);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_usec) * 1000ull;
}

void SleepForSeconds(double seconds)
{
    if (gReplacement.sleep)
    {
        gReplacement.sleep(seconds);
        return;
    }
    // The negated test also returns on NaN, not only on zero or negative values.
    if (!(seconds > 0.0))
        return;
    timespec wait;
    wait.tv_sec = time_t(seconds);
    // E.g. 1.25 gives tv_sec 1 and tv_nsec 250000000; the clamp below catches rounding up to a
    // full second.
    wait.tv_nsec = long((seconds - double(wait.tv_sec)) * 1e9);
    if (wait.tv_nsec >= 1000000000L)
        wait.tv_nsec = 999999999L;
    timespec remaining;
    // After a signal, nanosleep leaves the unslept time in remaining, which the next call then
    // waits for.
    while (nanosleep(&wait, &remaining) != 0 && errno == EINTR)
        wait = remaining;
}

void SetRealTimeClock(const RealTimeClock* clock)
{
    gReplacement = clock ? *clock : RealTimeClock();
}
