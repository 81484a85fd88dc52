#pragma once
// The renderer kinds and GL context levels that start-up options can force.
#include <cstdint>

// Renderer kinds (the numbers the build's graphics API list and the device creation use).
enum GfxRendererKind : int32_t
{
    kGfxRendererAutomatic = -1,
    kGfxRendererOpenGLLegacy = 0, // "OpenGL"
    kGfxRendererNull = 4,         // "Null": no rendering at all
    kGfxRendererOpenGLCore = 17,  // unified core GL
};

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

// Graphics threading modes.
enum GfxThreadingMode : int32_t
{
    kGfxThreadingDirect = 0,
    kGfxThreadingMultiThreaded = 1,
    kGfxThreadingSingleThreaded = 2,
    kGfxThreadingAutomatic = 3,
};
