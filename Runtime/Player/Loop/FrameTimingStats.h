#pragma once
// Wall-clock time of the frame loop's phases, summed in nanoseconds, and the fixed steps of the frame. The
// record is zeroed each time a frame is presented; the statistics display reads it.
#include <cstdint>

struct FrameTimingStats
{
    uint64_t fixedBehaviourUpdateTime = 0;
    uint64_t fixedPhysicsTime = 0;
    uint64_t behaviourUpdateTime = 0; // Update and LateUpdate
    uint64_t delayedCallTime = 0;
    uint64_t skinningTime = 0;
    uint64_t animationTime = 0;
    uint64_t renderTime = 0;
    int32_t fixedStepCount = 0;
};

const FrameTimingStats& GetFrameTimingStats();
FrameTimingStats& GetMutableFrameTimingStats();
void ResetFrameTimingStats();

// Adds the wall-clock time between construction and destruction to one accumulator.
class FrameTimingScope
{
public:
    explicit FrameTimingScope(uint64_t FrameTimingStats::*accumulator);
    ~FrameTimingScope();
    FrameTimingScope(const FrameTimingScope&) = delete;
    FrameTimingScope& operator=(const FrameTimingScope&) = delete;

private:
    uint64_t FrameTimingStats::*m_Accumulator;
    uint64_t m_Start;
};
