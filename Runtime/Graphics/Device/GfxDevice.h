#pragma once
// The one interface through which the engine draws. Implementations: the null device (no rendering) now;
// the OpenGL devices and the recording client stand behind the same operations.
#include "Graphics/Device/GfxDeviceTypes.h"
#include <string>

class GfxDevice
{
public:
    explicit GfxDevice(int32_t renderer) : m_Renderer(renderer) {}
    virtual ~GfxDevice() = default;
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    int32_t GetRenderer() const { return m_Renderer; }

    // Empty when the GPU can run the engine, else the reason shown at start-up.
    virtual std::string GetUnsupportedReason() const { return {}; }

    // Frame state: the loop renders only on a valid device, and begins a frame only outside one.
    virtual bool IsValidState() const = 0;
    virtual bool HandleInvalidState() = 0;
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    virtual void PresentFrame() = 0;
    virtual void BeginFrameStats() {}

    // Context ownership of the calling thread (a plain context switch on a direct device).
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // Asynchronous upload budget, handed over by the frame loop each frame.
    void SetAsyncUploadSettings(int32_t timeSliceMs, int32_t bufferSizeMB)
    {
        m_AsyncUploadTimeSliceMs = timeSliceMs;
        m_AsyncUploadBufferSizeMB = bufferSizeMB;
    }
    int32_t GetAsyncUploadTimeSlice() const { return m_AsyncUploadTimeSliceMs; }
    int32_t GetAsyncUploadBufferSize() const { return m_AsyncUploadBufferSizeMB; }

private:
    int32_t m_Renderer;
    bool m_InsideFrame = false;
    int32_t m_AsyncUploadTimeSliceMs = 2;
    int32_t m_AsyncUploadBufferSizeMB = 4;
};

// The current device of the process (null before start-up created it and after shutdown).
GfxDevice* GetGfxDevicePtr();
GfxDevice& GetGfxDevice();

struct GfxDeviceRequest
{
    int32_t forcedRenderer = -1;          // -1: not forced
    const int32_t* preferredRenderers = nullptr; // the build's graphics API list, in order
    size_t preferredCount = 0;
    int32_t threadingMode = kGfxThreadingAutomatic;
    bool interactive = true;              // neither batch mode nor "automated"
};

// Runs the before-device hooks, creates the first device that can be made (forced kind, then the build's
// list, then "OpenGL Core") and makes it current. False when no kind could be created.
bool InitializeGfxDevice(const GfxDeviceRequest& request);
void DestroyGfxDevice();

// The threading the device gets: the start-up choice, else a worker when interactive on a multi-core
// machine, else a client without a worker; kinds that cannot have a client are direct.
int32_t DecideGfxThreadingMode(int32_t requestedMode, bool interactive, int onlineProcessors, int32_t renderer);
