#pragma once
// What the frame loop needs from the engine's subsystems that live beside or above the core (graphics
// device, screen, input, rendering, audio, script runtime, scene loading, cluster and VR devices). Each
// subsystem fills its members when it starts; the loop skips a member that is null, so a player without
// the subsystem runs the frame without that step. The graphics members left null behave like the Null
// device: always in a valid state, largest swap interval 0, nothing to present.
// Filled and read on the main thread.
#include "Math/Vector2f.h"
#include <cstdint>

struct GraphicsDeviceServices
{
    int32_t (*getMaxSwapInterval)() = nullptr; // largest vertical-sync interval the swap can honour
    bool (*isInValidState)() = nullptr;
    bool (*tryRecover)() = nullptr; // one recovery attempt of an invalid device; false: it cannot recover
    void (*setAsyncUploadSettings)(int32_t timeSliceMilliseconds, int32_t bufferSizeMegabytes) = nullptr;
    void (*beginFrameStats)() = nullptr;
    void (*present)() = nullptr; // hands the frame to the swap (with the screen's target when it needs one)
    bool (*isFrameOpen)() = nullptr;
    void (*beginFrame)() = nullptr;
    void (*endFrame)() = nullptr;
    void (*finishRendering)() = nullptr;
    void (*setBackBufferTarget)() = nullptr;
    void (*setCurrentDisplay)(int32_t displayIndex) = nullptr;
    bool (*getSRGBWrite)() = nullptr;
    void (*setSRGBWrite)(bool enabled) = nullptr;
    void (*releaseFrameMaterialState)() = nullptr;
    void (*setFinishedFrameIndex)(uint32_t frameIndex) = nullptr;
};

struct ScreenServices
{
    int32_t (*getRefreshRate)() = nullptr; // of the current resolution; <= 0 when unknown
    int32_t (*getWidth)() = nullptr;
    int32_t (*getHeight)() = nullptr;
    void (*setWindowActive)(bool mouseInside) = nullptr;
    int32_t (*getDisplayCount)() = nullptr;                  // null: one display
    bool (*isDisplayActive)(int32_t displayIndex) = nullptr; // display 0 is always active
    void (*setCurrentDisplay)(int32_t displayIndex) = nullptr;
    bool (*applyRequestedResolution)() = nullptr; // true when a pending resolution change was applied
    bool (*isCursorShown)() = nullptr;
    void (*drawSoftwareCursor)() = nullptr;
};

struct InputServices
{
    Vector2f (*getMousePosition)() = nullptr;
    void (*processFrameInput)() = nullptr; // this frame's device input and every axis
    bool (*isResetRequested)() = nullptr;
    void (*resetAxes)() = nullptr;
    void (*endFrame)() = nullptr; // clears the per-frame key sets, mouse deltas, typed text and events
};

struct RenderServices
{
    void (*updateVisibility)() = nullptr;
    void (*advanceRenderTexturePool)() = nullptr; // frees pooled textures unused for more than 15 frames
    void (*updateProceduralTextures)() = nullptr;
    void (*finishParticleFrame)() = nullptr;
    void (*applyPendingRendererUpdates)() = nullptr;
    void (*updateSkinnedMeshes)() = nullptr;
    void (*prepareFrame)() = nullptr;
    void (*renderCameras)(int32_t displayIndex) = nullptr;
    void (*flushFrameWithoutDrawing)() = nullptr; // batch mode
    void (*captureRequestedScreenshot)() = nullptr;
    void (*dropFrameOnlyRenderers)() = nullptr;
};

struct AudioServices
{
    void (*fixedUpdate)() = nullptr;
    void (*update)() = nullptr;
    void (*beforeRender)() = nullptr;
};

struct ScriptingServices
{
    void (*runMainThreadCompletions)() = nullptr; // callbacks that background workers queued, in order
    void (*releaseQueuedObjects)() = nullptr;     // objects other threads queued for release here
    void (*sendMouseEvents)(int32_t mode) = nullptr;
};

struct LoadingServices
{
    // The scene loader's per-frame work (integrating finished background loads).
    void (*updateBackgroundLoading)() = nullptr;
};

struct NetworkServices
{
    void (*legacyNetworkUpdate)() =
        nullptr;                            // the network manager of global slot 13, when that slot is filled
    void (*masterServerUpdate)() = nullptr; // the master server interface of slot 14, when filled
};

struct ExternalPacingServices
{
    // The cluster module's two state queries: when both are filled and both answer false, the frame
    // neither paces nor advances the time.
    bool (*clusterStateA)() = nullptr;
    bool (*clusterStateB)() = nullptr;
    // A VR device that paces the frame itself at the given rate returns true.
    bool (*vrWaitForFrame)(float framesPerSecond) = nullptr;
};

struct PlayerLoopServices
{
    GraphicsDeviceServices graphics;
    ScreenServices screen;
    InputServices input;
    RenderServices render;
    AudioServices audio;
    ScriptingServices scripting;
    LoadingServices loading;
    NetworkServices network;
    ExternalPacingServices pacing;
    // Told true just before and false just after each present.
    void (*presentListener)(bool beforePresent) = nullptr;
};

PlayerLoopServices& GetPlayerLoopServices();
