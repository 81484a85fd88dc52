#pragma once
// The engine's real-time clock: seconds since the first reading, from gettimeofday. The frame pacing, the
// time manager and the phase timings of the frame loop read it. Tests put a clock of their own in place
// (SetRealTimeClock), so that everything built on it runs deterministically.
#include <cstdint>

// Seconds since the clock's origin; the first reading of the process records the origin and returns 0.
double GetRealTime();

// Wall-clock time in nanoseconds (seconds * 1,000,000,000 + microseconds * 1,000), for phase durations.
uint64_t GetWallClockNanoseconds();

// Sleeps the calling thread for the given number of seconds (nanosleep, resumed after signals).
void SleepForSeconds(double seconds);

// A replacement clock. Each member left null keeps the system's behaviour.
struct RealTimeClock
{
    double (*realTime)() = nullptr;
    uint64_t (*wallClockNanoseconds)() = nullptr;
    void (*sleep)(double seconds) = nullptr;
};

// Installs a replacement clock (copied); null restores the system clock. Main thread, outside a frame.
void SetRealTimeClock(const RealTimeClock* clock);
