/*
 * Holds the frame state in three file-local globals that the accessors read and write directly,
 * with no locking.
 */
#include "Core/Time/FrameState.h"

namespace
{
constinit int32_t gTargetFrameRate = -1;
constinit FrameFlags gFrameFlags;
constinit uint32_t gFrameIndex = 0;
} // namespace

int32_t GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int32_t framesPerSecond)
{
    gTargetFrameRate = framesPerSecond;
}

FrameFlags& GetFrameFlags()
{
    return gFrameFlags;
}

uint32_t GetEngineFrameIndex()
{
    return gFrameIndex;
}

uint32_t AdvanceEngineFrameIndex()
{
    // Post-increment: with index 5 this returns 5 and leaves the global at 6.
    return gFrameIndex++;
}

void ResetFrameState()
{
    gTargetFrameRate = -1;
    gFrameFlags = FrameFlags();
    gFrameIndex = 0;
}
