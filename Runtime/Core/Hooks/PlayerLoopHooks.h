#pragma once
// One optional function per named slot of the frame loop. Optional engine modules (cluster, VR, director,
// animation, physics, 2D physics, terrain, UI canvas, immediate-mode GUI, navigation, tree wind, particles,
// networking, real-time lighting) fill their slots when they start; the frame loop calls a slot only when it
// is filled, at a fixed point of the frame (see Runtime/Player/README.md, "Frame loop and time"). Empty
// slots are valid: the loop runs without the module. Filled and read on the main thread.
#include <cstdint>

struct PlayerLoopHooks
{
    using Hook = void (*)();
    using DisplayHook = void (*)(int32_t displayIndex);

    Hook ClusterInputUpdate = nullptr;
    Hook ClusterSync = nullptr;
    Hook VRBeforeFrame = nullptr;
    Hook ModuleFrameStartA = nullptr;
    Hook ModuleFrameStartB = nullptr;
    Hook TerrainFrameUpdate = nullptr;
    Hook UIBeginFrame = nullptr; // called twice: before input and after the LateUpdate delayed calls
    Hook PhysicsTimeFrozen = nullptr;
    Hook DirectorPrepareFrame = nullptr;
    Hook DirectorFixedPrepare = nullptr;
    Hook PhysicsBeforeFirstFixedStep = nullptr;
    Hook DirectorStage0 = nullptr; // with the fixed behaviour update
    Hook DirectorStage1 = nullptr; // after the fixed-step physics
    Hook DirectorStage2 = nullptr; // after the Update behaviours
    Hook DirectorStage3 = nullptr; // before the per-frame animation
    Hook DirectorStage4 = nullptr; // after the per-frame animation
    Hook DirectorStage5 = nullptr; // after the LateUpdate behaviours
    Hook DirectorStage6 = nullptr; // just before rendering
    // Called inside each fixed step and once per frame; the time manager's insideFixedStep tells which.
    Hook AnimationUpdate = nullptr;
    Hook VRFixedStep = nullptr;
    Hook PhysicsFixedStep = nullptr;
    Hook Physics2DFixedStep = nullptr;
    Hook PhysicsInterpolate = nullptr;
    Hook Physics2DAfterFixedSteps = nullptr;
    Hook IMGUIProcessEvents = nullptr;
    Hook NavMeshPreUpdate = nullptr;
    Hook NavMeshUpdate = nullptr;
    Hook SpeedTreeWindUpdate = nullptr;
    Hook NetworkingUpdate = nullptr;
    Hook ParticleSystemBeginUpdate = nullptr;
    Hook ParticleSystemEndUpdate = nullptr;
    Hook VRAfterLateUpdate = nullptr;
    Hook VRBeforeRender = nullptr;
    Hook VRAfterRender = nullptr;
    Hook UIUpdateDirty = nullptr;
    Hook UIWillRender = nullptr;
    Hook LegacyParticlesUpdate = nullptr;
    Hook PhysicsFrameEnd = nullptr;
    Hook RealtimeLightingUpdate = nullptr;
    Hook UIPrepareRender = nullptr;
    Hook UIFinishPrepare = nullptr;
    DisplayHook UIRenderOverlays = nullptr;
    DisplayHook IMGUIRepaint = nullptr;
};

// The process's table; every slot is empty at start.
PlayerLoopHooks& GetPlayerLoopHooks();

// Calls the slot when it is filled.
inline void CallPlayerLoopHook(PlayerLoopHooks::Hook hook)
{
    if (hook)
        hook();
}
inline void CallPlayerLoopHook(PlayerLoopHooks::DisplayHook hook, int32_t displayIndex)
{
    if (hook)
        hook(displayIndex);
}
