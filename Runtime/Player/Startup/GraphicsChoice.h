#pragma once
// The GL context levels that start-up options can force (renderer kinds and threading modes come with
// the graphics device).
#include "Graphics/Device/GfxDeviceTypes.h"
#include <cstdint>

// The kind of GL context to create.
enum ContextLevel : int32_t
{
    kContextLevelOpenGL = 0,
    kContextLevelOpenGLES20 = 1,
    kContextLevelOpenGLES30 = 2,
    kContextLevelOpenGLES31 = 3,
    kContextLevelOpenGLES31AEP = 4,
    kContextLevelOpenGL21 = 5, // legacy, deprecated
    kContextLevelOpenGL32 = 6,
    kContextLevelOpenGL33 = 7,
    kContextLevelOpenGL40 = 8,
    kContextLevelOpenGL41 = 9,
    kContextLevelOpenGL42 = 10,
    kContextLevelOpenGL43 = 11,
    kContextLevelOpenGL44 = 12,
    kContextLevelOpenGL45 = 13,
};
