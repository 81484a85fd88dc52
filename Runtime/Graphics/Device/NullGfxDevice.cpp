/*
 * Creates the null device. Its constructor tags the base with kGfxRendererNull, fills the shared
 * capability record with fixed values and prints the version, renderer and vendor strings.
 */
#include "Graphics/Device/NullGfxDevice.h"

#include "Core/Log/Log.h"

NullGfxDevice::NullGfxDevice() : GfxDevice(kGfxRendererNull)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    FillCaps(caps);
    ConsolePrint("NullGfxDevice:\n");
    ConsolePrint("    Version:  %s\n", caps.driverVersionString.c_str());
    ConsolePrint("    Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrint("    Vendor:   %s\n", caps.vendorString.c_str());
}

void NullGfxDevice::FillCaps(GraphicsCaps& caps)
{
    // Starts from a default record so that fields a previous device set, such as the vendor flags
    // or glVersion, do not survive.
    caps = GraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Plorn";
    caps.driverVersionString = "1.0";
    caps.fullVersionString = "NULL 1.0 [1.0]";
    caps.driverLibraryString = "(null)";
    caps.shaderCapsLevel = 20;
    caps.videoMemoryMB = 128.0f;
    caps.maxTexUnits = 4;
    caps.maxTexImageUnits = 4;
    caps.maxTexCoords = 4;
    caps.maxTextureSize = 4096;
}
