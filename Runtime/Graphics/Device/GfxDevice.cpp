#include "Graphics/Device/GfxDevice.h"

#include "Core/Hooks/StartupHooks.h"
#include "Core/Log/Log.h"
#include "Graphics/Device/NullGfxDevice.h"

#include <memory>

namespace
{
std::unique_ptr<GfxDevice>& CurrentDevice()
{
    static std::unique_ptr<GfxDevice> device;
    return device;
}

// Only the null device exists on this player so far; the OpenGL kinds are refused until their devices land,
// which makes the start-up fall through to the next kind and finally fail cleanly.
std::unique_ptr<GfxDevice> CreateDeviceOfKind(int32_t renderer)
{
    if (renderer == kGfxRendererNull)
        return std::make_unique<NullGfxDevice>();
    return nullptr;
}
} // namespace

GfxDevice* GetGfxDevicePtr()
{
    return CurrentDevice().get();
}

GfxDevice& GetGfxDevice()
{
    return *CurrentDevice();
}

int32_t DecideGfxThreadingMode(int32_t requestedMode, bool interactive, int onlineProcessors, int32_t renderer)
{
    if (!CanRendererUseClient(renderer))
        return kGfxThreadingDirect;
    if (requestedMode != kGfxThreadingAutomatic)
        return requestedMode;
    return interactive && onlineProcessors > 1 ? kGfxThreadingMultiThreaded : kGfxThreadingSingleThreaded;
}

bool InitializeGfxDevice(const GfxDeviceRequest& request)
{
    GetStartupHooks().beforeGraphicsDevice.Invoke();

    std::unique_ptr<GfxDevice> device;
    if (request.forcedRenderer >= 0)
    {
        ConsolePrint("Forcing GfxDevice: %s\n", GetGfxDeviceRendererName(request.forcedRenderer));
        device = CreateDeviceOfKind(request.forcedRenderer);
    }
    for (size_t i = 0; !device && i < request.preferredCount; ++i)
        device = CreateDeviceOfKind(request.preferredRenderers[i]);
    if (!device)
        device = CreateDeviceOfKind(kGfxRendererOpenGLCore);
    if (!device)
        return false;

    // The recording client stands only in front of OpenGL kinds; the devices made here are all direct.
    CurrentDevice() = std::move(device);
    return true;
}

void DestroyGfxDevice()
{
    CurrentDevice().reset();
}
