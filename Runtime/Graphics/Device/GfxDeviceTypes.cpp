/*
 * Maps renderer kind values to display names and membership tests, and owns the single capability
 * record that every caller of GetGraphicsCaps shares.
 */
#include "Graphics/Device/GfxDeviceTypes.h"

const char* GetGfxDeviceRendererName(int32_t renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLLegacy: return "OpenGL";
    case kGfxRendererNull: return "Null";
    case kGfxRendererOpenGLES2: return "OpenGL ES 2";
    case kGfxRendererOpenGLES3: return "OpenGL ES 3";
    case kGfxRendererOpenGLCore: return "OpenGL Core";
    default: break;
    }
    // Kinds without a name here are split by range: above kGfxRendererLastKnown (for example 21)
    // they give "Unknown device type", and the rest (for example 6 or -1) give "Unsupported device
    // type".
    if (renderer > kGfxRendererLastKnown)
        return "Unknown device type";
    return "Unsupported device type";
}

bool IsUnifiedGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3 || renderer == kGfxRendererOpenGLCore;
}

bool CanRendererUseClient(int32_t renderer)
{
    switch (renderer)
    {
    case 0: case 1: case 2: case 6: case 8: case 11: case 12: case 13: case 14: case 17: case 18: case 20:
        return true;
    default:
        return false;
    }
}

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}
