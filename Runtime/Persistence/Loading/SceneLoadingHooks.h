#pragma once
// The calls scene loading makes into the layers above it (script runtime, audio, input, graphics, time,
// asset bundles, the player's manager slots). Each layer registers its functions once at start-up on the
// main thread; an empty list or a null pointer means the layer is not there and the step does nothing.
//
// Lists (run in registration order; at most kMaxCallback entries each):
//   loadingThreadStarted      on the loading thread, once when it starts (the script runtime attaches it)
//   loadingThreadStopping     on the loading thread, just before it ends (the script runtime detaches it)
//   loaderWake                on the loading thread, after every wake-up, before any operation is taken
//   worldReplacing            a single load is about to destroy the old world (the audio module)
//   sceneUnloaded (scene)     a scene's objects are gone or about to be dropped from the scene list
//   worldDestroyed            the old world of a single load has been destroyed
//   resetInputEventSelection  after the old world is gone (the input module)
//   beforeSceneAwake (scene, queues, mode)  before the freshly loaded objects get AwakeAfterLoad
//   afterSceneAwake (scene, mode)           after they did
//   afterLoad                 post-load clean-up of a single load, before the script garbage collection
//   collectScriptGarbage      a full collection of the script runtime (largest generation)
//   reapplyQualityLevel       the current quality level is applied again (the graphics module)
//   levelLoaded (scene)       a single or start-up load has finished
//   didFinishLoadingScene     the time manager is told that a scene finished loading
//   activeSceneChanged (previous, next)  the active scene changed; previous is null for the first scene
//
// Single functions:
//   fillSceneManagerSlots     puts a scene's four managers (SceneSettings, RenderSettings, LightmapSettings,
//                             NavMeshSettings instance IDs; 0 where none) into manager slots 23 to 26
//   findBundleScene           a loaded asset bundle's stream name for a scene name (true when found)
//   loadBundleDependencies    loads the asset bundles a PreloadData names before its assets
//   unloadUnusedObjects       the unreferenced-object collection run after a single load; its argument is
//                             includeScriptReferences. Unset until the collector exists: then nothing is
//                             collected.
//   upload*                   the graphics device's asynchronous upload queue; without it no object has an
//                             upload ticket and nothing waits.
#include "Core/Utility/CallbackArray.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class AwakeQueues;
class Object;
struct SceneRecord;

// Instance IDs of a scene's managers in slot order (23 to 26); 0 where the scene has none.
using SceneManagerInstanceIDs = std::array<int32_t, 4>;

struct SceneLoadingHooks
{
    CallbackArray<void()> loadingThreadStarted;
    CallbackArray<void()> loadingThreadStopping;
    CallbackArray<void()> loaderWake;
    CallbackArray<void()> worldReplacing;
    CallbackArray<void(SceneRecord& scene)> sceneUnloaded;
    CallbackArray<void()> worldDestroyed;
    CallbackArray<void()> resetInputEventSelection;
    CallbackArray<void(SceneRecord& scene, AwakeQueues& queues, int32_t mode)> beforeSceneAwake;
    CallbackArray<void(SceneRecord& scene, int32_t mode)> afterSceneAwake;
    CallbackArray<void()> afterLoad;
    CallbackArray<void()> collectScriptGarbage;
    CallbackArray<void()> reapplyQualityLevel;
    CallbackArray<void(SceneRecord& scene)> levelLoaded;
    CallbackArray<void()> didFinishLoadingScene;
    CallbackArray<void(SceneRecord* previous, SceneRecord* next)> activeSceneChanged;

    void (*fillSceneManagerSlots)(const SceneManagerInstanceIDs& managers) = nullptr;
    bool (*findBundleScene)(const std::string& sceneName, std::string& streamName) = nullptr;
    void (*loadBundleDependencies)(const std::vector<std::string>& bundleNames) = nullptr;
    void (*unloadUnusedObjects)(int32_t includeScriptReferences) = nullptr;

    // Graphics upload queue: the ticket of an object read on the loading thread (false: none), whether a
    // ticket's upload has finished, whether any upload is still pending, and one step of the queue.
    bool (*uploadTicketFor)(Object& object, uint64_t& ticket) = nullptr;
    bool (*isUploadFinished)(uint64_t ticket) = nullptr;
    bool (*hasPendingUploads)() = nullptr;
    void (*advanceUploads)() = nullptr;
};

// The process's hook table; it exists before any static constructor runs.
SceneLoadingHooks& GetSceneLoadingHooks();
