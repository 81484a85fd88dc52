/*
 * Keeps the single process-wide timing record; FrameTimingScope adds the wall-clock nanoseconds of
 * its lifetime to one field chosen by member pointer, and ResetFrameTimingStats replaces the whole
 * record with zeros.
 */
#include "Player/Loop/FrameTimingStats.h"
#include "Core/Time/RealTime.h"

namespace
{
// constinit forces constant initialization, so the record is zeroed before any dynamic initializer
// could time anything.
constinit FrameTimingStats gFrameTimingStats;
} // namespace

const FrameTimingStats& GetFrameTimingStats()
{
    return gFrameTimingStats;
}

FrameTimingStats& GetMutableFrameTimingStats()
{
    return gFrameTimingStats;
}

void ResetFrameTimingStats()
{
    gFrameTimingStats = FrameTimingStats();
}

FrameTimingScope::FrameTimingScope(uint64_t FrameTimingStats::*accumulator)
    : m_Accumulator(accumulator), m_Start(GetWallClockNanoseconds())
{
}

FrameTimingScope::~FrameTimingScope()
{
    const uint64_t end = GetWallClockNanoseconds();
    // A wall clock set backwards adds nothing rather than a huge unsigned difference.
    if (end > m_Start)
        gFrameTimingStats.*m_Accumulator += end - m_Start;
}
