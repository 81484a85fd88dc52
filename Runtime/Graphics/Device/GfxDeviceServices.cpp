/*
 * Fills the graphics slots of the player-loop services with lambdas that look up the current
 * device on each call, so the device can be created, replaced or destroyed after registration.
 */
#include "Graphics/Device/GfxDeviceServices.h"

#include "Core/Hooks/PlayerLoopServices.h"
#include "Graphics/Device/GfxDevice.h"

void RegisterGfxDeviceServices()
{
    // Every entry tolerates a missing device: the loop may run before the device exists or after it is gone.
    GraphicsDeviceServices& graphics = GetPlayerLoopServices().graphics;
    // The only entry that does not look up the device; it reads GetGraphicsCaps directly.
    graphics.getMaxSwapInterval = [] { return GetGraphicsCaps().maxVSyncInterval; };
    graphics.isInValidState = []
    {
        GfxDevice* device = GetGfxDevicePtr();
        // With no device this answers false instead of dereferencing null.
        return device && device->IsValidState();
    };
    graphics.tryRecover = []
    {
        GfxDevice* device = GetGfxDevicePtr();
        // Recovery likewise reports false when no device exists.
        return device && device->HandleInvalidState();
    };
    graphics.setAsyncUploadSettings = [](int32_t timeSlice, int32_t bufferSize)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetAsyncUploadSettings(timeSlice, bufferSize);
    };
    graphics.beginFrameStats = []
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->BeginFrameStats();
    };
    graphics.present = []
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->PresentFrame();
    };
    graphics.isFrameOpen = []
    {
        GfxDevice* device = GetGfxDevicePtr();
        // A missing device counts as no open frame.
        return device && device->IsInsideFrame();
    };
    graphics.beginFrame = []
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->BeginFrame();
    };
    graphics.endFrame = []
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->EndFrame();
    };
}
