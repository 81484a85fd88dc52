#pragma once
// Thread priorities of the engine and their mapping onto the platform scheduler's priority range.
#include <cstdint>

enum ThreadPriority : int32_t
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

// Maps an engine priority into [minimum, maximum] of the scheduling policy: high → maximum, normal → 0,
// below normal → halfway between the minimum and 0, anything else → the minimum.
inline int MapThreadPriority(int32_t priority, int minimum, int maximum)
{
    switch (priority)
    {
    case kHighPriority:
        return maximum;
    case kNormalPriority:
        return 0;
    case kBelowNormalPriority:
        return minimum / 2;
    default:
        return minimum;
    }
}
