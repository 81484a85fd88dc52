#pragma once
// Renderer kinds and the process-wide capability record that the current device fills.
#include <cstdint>
#include <string>

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererAutomatic = -1, // start-up preference only: no kind forced
    kGfxRendererOpenGLLegacy = 0,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES2 = 8,
    kGfxRendererOpenGLES3 = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererLastKnown = 20,
};

// The name printed by "Forcing GfxDevice: %s": values 1-20 without a name here belong to other platforms.
const char* GetGfxDeviceRendererName(int32_t renderer);
// Kinds 8, 11 and 17 all run on the unified GL device.
bool IsUnifiedGLRenderer(int32_t renderer);
// Kinds that may stand behind a recording client; every other kind is created direct.
bool CanRendererUseClient(int32_t renderer);

enum GfxThreadingMode : int32_t
{
    kGfxThreadingDirect = 0,
    kGfxThreadingMultiThreaded = 1,  // recording client with a worker thread
    kGfxThreadingSingleThreaded = 2, // recording client replayed on the same thread
    kGfxThreadingAutomatic = 3, // start-up preference only: decided when the device is created
};

struct GraphicsCaps
{
    std::string rendererString;
    std::string vendorString;
    std::string driverVersionString;
    std::string fullVersionString;
    std::string driverLibraryString = "n/a";
    uint32_t vendorID = 0;
    uint32_t rendererID = 0;
    int32_t shaderCapsLevel = 0;
    float videoMemoryMB = 0.0f;
    int32_t maxVSyncInterval = 0;
    int32_t maxTexUnits = 0;
    int32_t maxTexImageUnits = 0;
    int32_t maxTexCoords = 0;
    int32_t maxTextureSize = 0;
    int32_t maxColorAttachments = 0;
    int32_t glVersion = 0;
    bool hasMultiSample = false;
    bool hasSeamlessCubeMap = false;
    bool hasHalfFloatVertex = false;
    bool hasGPUFenceThrottle = false;
    bool isNVIDIA = false;
    bool isAMD = false;
    bool isIntel = false;
    bool buggyPackedDepthStencil = false;
    bool hasRenderToTexture = false;
    bool hasDepthTextures = false;
    bool hasShadows = false;
    bool hasSRGB = false;
    bool hasFramebufferBlit = false;
    bool hasFloatTextures = false;
    bool hasCompute = false;
    bool hasTessellation = false;
    bool hasInstancing = false;
    bool hasTimerQuery = false;
    bool hasSparseTextures = false;
    bool hasBufferStorage = false;
};

GraphicsCaps& GetGraphicsCaps();
