/*
 * Runs one player frame on the main thread: pacing and the time update, frame-start services, the
 * fixed-step loop, Update, animation, LateUpdate, per-frame subsystem updates, rendering of every
 * display and end-of-frame bookkeeping. Engine services come from the PlayerLoopServices table,
 * whose null entries are skipped, and module work from the PlayerLoopHooks. FrameFlags carry state
 * across frames: rendering sets frameNeedsPresent, which the next frame's early PresentFrame
 * consumes, while presentRequested forces a present at the end of a frame. FrameTimingScope blocks
 * sum phase times into the timing record, which PresentFrame zeroes.
 */
#include "Player/Loop/PlayerLoop.h"
#include "Core/Hooks/PlayerLoopHooks.h"
#include "Core/Hooks/PlayerLoopServices.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Time/FrameState.h"
#include "Graphics/QualitySettings.h"
#include "Player/Loop/FramePacing.h"
#include "Player/Loop/FrameTimingStats.h"
#include "Player/Managers/BuildSettings.h"
#include "Player/Managers/TimeManager.h"
#include "Scene/BehaviourList.h"
#include "Scene/DelayedCallManager.h"
#include <cmath>

namespace
{
const PlayerLoopServices& Services()
{
    return GetPlayerLoopServices();
}

// Lets an optional service be called in one line; a null entry does nothing.
void Call(void (*function)())
{
    if (function)
        function();
}

// Queried afresh at each use, so a device lost partway through the frame also skips the later
// device-dependent steps.
bool IsGraphicsDeviceValid()
{
    // Without a device the Null device's answer: always valid.
    const auto& graphics = Services().graphics;
    return !graphics.isInValidState || graphics.isInValidState();
}

void RunDelayedCallsTimed(uint32_t modeMask)
{
    FrameTimingScope timing(&FrameTimingStats::delayedCallTime);
    GetDelayedCallManager().RunDelayedCalls(modeMask);
}

void UpdateBehaviours(BehaviourListKind kind)
{
    GetBehaviourList(kind).UpdateList();
}

bool ShouldPaceAndUpdateTime()
{
    const auto& pacing = Services().pacing;
    // Pacing is skipped only when both cluster queries are installed and both return false; with
    // either one missing, the frame is always paced.
    const bool clusterInstalled = pacing.clusterStateA && pacing.clusterStateB;
    return !(clusterInstalled && !pacing.clusterStateA() && !pacing.clusterStateB());
}

void PassAsyncUploadSettings()
{
    const auto& graphics = Services().graphics;
    const QualitySettings* quality = GetQualitySettings();
    // Nothing is passed this frame unless both the service and the quality settings exist.
    if (graphics.setAsyncUploadSettings && quality)
        graphics.setAsyncUploadSettings(quality->GetCurrent().asyncUploadTimeSlice,
                                        quality->GetCurrent().asyncUploadBufferSize);
}

void TrackMouseInsideWindow()
{
    const auto& input = Services().input;
    const auto& screen = Services().screen;
    if (!input.getMousePosition || !screen.setWindowActive || !screen.getWidth || !screen.getHeight)
        return;
    const Vector2f mouse = input.getMousePosition();
    // Edges count as inside: on a 1920 x 1080 window, (1920, 1080) is inside and (1920.5, 0) is
    // not.
    const bool inside = mouse.x >= 0.0f && mouse.x <= float(screen.getWidth()) && mouse.y >= 0.0f &&
                        mouse.y <= float(screen.getHeight());
    screen.setWindowActive(inside);
}

void RunFixedSteps(TimeManager* time, const PlayerLoopHooks& hooks)
{
    int32_t steps = 0;
    // Each true from StepFixedTime runs one full fixed step; a null time manager runs none and
    // records 0.
    while (time && time->StepFixedTime())
    {
        CallPlayerLoopHook(hooks.DirectorFixedPrepare);
        // Only the first fixed step of a frame gets this physics hook.
        if (steps == 0)
            CallPlayerLoopHook(hooks.PhysicsBeforeFirstFixedStep);
        Call(Services().audio.fixedUpdate);
        {
            FrameTimingScope timing(&FrameTimingStats::fixedBehaviourUpdateTime);
            UpdateBehaviours(BehaviourListKind::FixedUpdate);
            CallPlayerLoopHook(hooks.DirectorStage0);
        }
        {
            FrameTimingScope timing(&FrameTimingStats::animationTime);
            CallPlayerLoopHook(hooks.AnimationUpdate);
        }
        {
            FrameTimingScope timing(&FrameTimingStats::fixedPhysicsTime);
            CallPlayerLoopHook(hooks.VRFixedStep);
            CallPlayerLoopHook(hooks.PhysicsFixedStep);
            CallPlayerLoopHook(hooks.Physics2DFixedStep);
            CallPlayerLoopHook(hooks.DirectorStage1);
        }
        RunDelayedCallsTimed(kRunInFixedStep);
        ++steps;
    }
    // Written every frame, so the statistics show 0 for a frame with no fixed step.
    GetMutableFrameTimingStats().fixedStepCount = steps;
}

void RunLegacyNetworkManagers()
{
    const auto& network = Services().network;
    // Each legacy update needs both its service and a manager registered in its slot.
    if (network.legacyNetworkUpdate && HasGlobalManager(kNetworkManagerSlot))
        network.legacyNetworkUpdate();
    if (network.masterServerUpdate && HasGlobalManager(kMasterServerInterfaceSlot))
        network.masterServerUpdate();
}

void RenderAllDisplays(const PlayerLoopHooks& hooks)
{
    const auto& graphics = Services().graphics;
    const auto& screen = Services().screen;
    const auto& render = Services().render;
    Call(render.prepareFrame);
    Call(graphics.setBackBufferTarget);
    // Without an isFrameOpen query, beginFrame is always called.
    if (!(graphics.isFrameOpen && graphics.isFrameOpen()))
        Call(graphics.beginFrame);

    const int32_t displayCount = screen.getDisplayCount ? screen.getDisplayCount() : 1;
    for (int32_t i = 0; i < displayCount; ++i)
    {
        // Display 0 is always rendered; another display is skipped only when the activity query
        // exists and reports it inactive.
        if (i != 0 && screen.isDisplayActive && !screen.isDisplayActive(i))
            continue;
        if (screen.setCurrentDisplay)
            screen.setCurrentDisplay(i);
        if (graphics.setCurrentDisplay)
            graphics.setCurrentDisplay(i);
        if (render.renderCameras)
            render.renderCameras(i);
        CallPlayerLoopHook(hooks.UIRenderOverlays, i);

        // sRGB writing is turned off for IMGUI and the cursor, then restored, so each display's
        // cameras see the setting as it was.
        const bool sRGBWrite = graphics.getSRGBWrite ? graphics.getSRGBWrite() : false;
        if (graphics.setSRGBWrite)
            graphics.setSRGBWrite(false);
        CallPlayerLoopHook(hooks.IMGUIRepaint, i);
        // The software cursor is drawn on display 0 only.
        if (i == 0 && screen.isCursorShown && screen.isCursorShown())
            Call(screen.drawSoftwareCursor);
        if (graphics.setSRGBWrite)
            graphics.setSRGBWrite(sRGBWrite);
    }

    Call(graphics.finishRendering);
    Call(graphics.setBackBufferTarget);
    // The frame is not presented here: the next frame presents it early, unless EndFrame moves the
    // present to that frame's end.
    GetFrameFlags().frameNeedsPresent = true;
    // Both current-display settings return to 0 so work after rendering targets display 0.
    if (screen.setCurrentDisplay)
        screen.setCurrentDisplay(0);
    if (graphics.setCurrentDisplay)
        graphics.setCurrentDisplay(0);
}

void RenderOrSkip(const PlayerLoopHooks& hooks)
{
    const auto& graphics = Services().graphics;
    // After each successful recovery the device is tested again; a missing or failed recovery
    // skips this frame's rendering with a log line.
    for (;;)
    {
        if (IsGraphicsDeviceValid())
        {
            RenderAllDisplays(hooks);
            return;
        }
        if (!graphics.tryRecover || !graphics.tryRecover())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
}

// inputResetRequestedBefore is the reset request sampled after the fixed steps; axes are reset
// only when a request has appeared since that sample.
void EndFrame(bool inputResetRequestedBefore)
{
    const auto& services = Services();
    FrameFlags& flags = GetFrameFlags();
    Call(services.render.dropFrameOnlyRenderers);
    // A resolution change moves the present to the end of the next frame: the early present is
    // skipped and presentRequested stays set into that frame.
    if (services.screen.applyRequestedResolution && services.screen.applyRequestedResolution())
    {
        flags.frameNeedsPresent = false;
        flags.presentRequested = true;
    }
    Call(services.input.endFrame);
    Call(services.graphics.releaseFrameMaterialState);
    const bool resetRequested = services.input.isResetRequested && services.input.isResetRequested();
    if (resetRequested && !inputResetRequestedBefore)
        Call(services.input.resetAxes);
    GetMemoryManager().FrameMaintenance(false);
    const uint32_t finished = AdvanceEngineFrameIndex();
    if (services.graphics.setFinishedFrameIndex)
        services.graphics.setFinishedFrameIndex(finished);
}
} // namespace

// The listener gets true before the present and false after; the timing record is zeroed here, so
// it sums the work from one present to the next.
void PresentFrame()
{
    const auto& services = Services();
    if (services.presentListener)
        services.presentListener(true);
    Call(services.graphics.present);
    GetFrameFlags().frameNeedsPresent = false;
    if (services.presentListener)
        services.presentListener(false);
    ResetFrameTimingStats();
}

void PlayerLoop(bool batchMode)
{
    FrameFlags& flags = GetFrameFlags();
    // Checked before the frame starts, so a nested call cannot advance the time manager or pace in the
    // middle of the running frame.
    if (flags.insidePlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                    "recursively.");
        return;
    }

    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    const PlayerLoopServices& services = Services();
    TimeManager* time = GetTimeManager();

    if (time && ShouldPaceAndUpdateTime())
        PaceFrameAndUpdateTime(*time);
    PassAsyncUploadSettings();
    CallPlayerLoopHook(hooks.ClusterInputUpdate);
    CallPlayerLoopHook(hooks.ClusterSync);
    // From here on a nested call is refused; pacing and the two cluster hooks above run before the
    // flag is set.
    flags.insidePlayerLoop = true;

    CallPlayerLoopHook(hooks.VRBeforeFrame);
    CallPlayerLoopHook(hooks.ModuleFrameStartA);
    CallPlayerLoopHook(hooks.ModuleFrameStartB);
    Call(services.scripting.runMainThreadCompletions);
    if (!batchMode)
        TrackMouseInsideWindow();
    // Presents the previous frame's rendering before this frame's work; batch mode never presents.
    if (!batchMode && flags.frameNeedsPresent)
        PresentFrame();
    Call(services.graphics.beginFrameStats);
    Call(services.loading.updateBackgroundLoading);
    Call(services.render.updateVisibility);
    Call(services.render.advanceRenderTexturePool);
    CallPlayerLoopHook(hooks.TerrainFrameUpdate);
    CallPlayerLoopHook(hooks.UIBeginFrame);
    Call(services.input.processFrameInput);
    RunDelayedCallsTimed(kRunAtFrameStart);
    // A time scale within 1e-6 of zero, e.g. 0.0000005, counts as frozen.
    if (time && std::fabs(time->GetTimeScale()) <= 1e-6f)
        CallPlayerLoopHook(hooks.PhysicsTimeFrozen);
    Call(services.scripting.releaseQueuedObjects);
    CallPlayerLoopHook(hooks.DirectorPrepareFrame);

    RunFixedSteps(time, hooks);

    CallPlayerLoopHook(hooks.PhysicsInterpolate);
    CallPlayerLoopHook(hooks.Physics2DAfterFixedSteps);
    // Sampled after the fixed steps so that EndFrame can tell a reset request raised later in the
    // frame from one already pending here.
    const bool inputResetRequested = services.input.isResetRequested && services.input.isResetRequested();
    CallPlayerLoopHook(hooks.IMGUIProcessEvents);
    const BuildSettings* build = GetBuildSettings();
    // Mouse events reach scripts only when the build settings mark OnMouse handlers as used.
    if (build && build->usesOnMouseEvents && services.scripting.sendMouseEvents)
        services.scripting.sendMouseEvents(1);
    CallPlayerLoopHook(hooks.NavMeshPreUpdate);
    CallPlayerLoopHook(hooks.SpeedTreeWindUpdate);
    {
        FrameTimingScope timing(&FrameTimingStats::behaviourUpdateTime);
        UpdateBehaviours(BehaviourListKind::Update);
        CallPlayerLoopHook(hooks.DirectorStage2);
    }
    // kRunInFrame delayed calls run twice per frame: after Update and again after LateUpdate.
    RunDelayedCallsTimed(kRunInFrame);
    CallPlayerLoopHook(hooks.NavMeshUpdate);
    {
        FrameTimingScope timing(&FrameTimingStats::animationTime);
        CallPlayerLoopHook(hooks.DirectorStage3);
        CallPlayerLoopHook(hooks.AnimationUpdate);
        CallPlayerLoopHook(hooks.DirectorStage4);
    }
    RunLegacyNetworkManagers();
    CallPlayerLoopHook(hooks.NetworkingUpdate);
    CallPlayerLoopHook(hooks.ParticleSystemBeginUpdate);
    {
        FrameTimingScope timing(&FrameTimingStats::behaviourUpdateTime);
        UpdateBehaviours(BehaviourListKind::LateUpdate);
        CallPlayerLoopHook(hooks.VRAfterLateUpdate);
        CallPlayerLoopHook(hooks.VRBeforeRender);
        CallPlayerLoopHook(hooks.DirectorStage5);
    }
    RunDelayedCallsTimed(kRunInFrame);
    // UIBeginFrame runs a second time here, after LateUpdate.
    CallPlayerLoopHook(hooks.UIBeginFrame);
    CallPlayerLoopHook(hooks.UIUpdateDirty);
    CallPlayerLoopHook(hooks.UIWillRender);

    Call(services.audio.update);
    CallPlayerLoopHook(hooks.LegacyParticlesUpdate);
    // The device is rechecked before this step and each of the next two device-dependent steps.
    if (IsGraphicsDeviceValid())
        CallPlayerLoopHook(hooks.PhysicsFrameEnd);
    CallPlayerLoopHook(hooks.ParticleSystemEndUpdate);
    Call(services.render.updateProceduralTextures);
    Call(services.render.finishParticleFrame);
    Call(services.render.applyPendingRendererUpdates);
    CallPlayerLoopHook(hooks.RealtimeLightingUpdate);
    if (IsGraphicsDeviceValid())
    {
        FrameTimingScope timing(&FrameTimingStats::skinningTime);
        Call(services.render.updateSkinnedMeshes);
    }
    if (IsGraphicsDeviceValid())
    {
        Call(services.audio.beforeRender);
        CallPlayerLoopHook(hooks.DirectorStage6);
    }
    CallPlayerLoopHook(hooks.UIPrepareRender);
    ExecuteMainThreadJob();
    CallPlayerLoopHook(hooks.UIFinishPrepare);

    {
        FrameTimingScope timing(&FrameTimingStats::renderTime);
        // Batch mode flushes the frame without drawing; otherwise every display is rendered unless
        // the device stays invalid.
        if (batchMode)
            Call(services.render.flushFrameWithoutDrawing);
        else
            RenderOrSkip(hooks);
    }
    RunDelayedCallsTimed(kRunAtEndOfFrame);
    CallPlayerLoopHook(hooks.VRAfterRender);
    Call(services.render.captureRequestedScreenshot);
    if (!batchMode)
    {
        Call(services.graphics.endFrame);
        if (flags.presentRequested)
            PresentFrame();
        // Cleared after the check so each request presents once; in batch mode the flag is left
        // untouched.
        flags.presentRequested = false;
    }

    // EndFrame runs before insidePlayerLoop clears, so a nested call from it is still refused.
    EndFrame(inputResetRequested);
    flags.insidePlayerLoop = false;
}
