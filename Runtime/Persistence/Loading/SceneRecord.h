#pragma once
// One scene the scene loader knows: where it comes from, its state, its managers and its root transforms.
// The scene loader's list and the operation that loads it share it; it lives while either holds it.
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Scene/SceneRoots.h"
#include <cstdint>
#include <string>

struct SceneRecord
{
    enum SceneState : int32_t
    {
        kUnloaded = 0,
        kLoading = 1,
        kLoaded = 2,
    };

    std::string path;             // the asset path as listed in the build settings
    std::string levelPath;        // the serialized file of its objects ("level3", or a bundle's stream name)
    std::string sharedAssetsPath; // its shared asset file; empty when it has none
    int32_t buildIndex = -1;      // -1 for a scene from an asset bundle
    int32_t sceneState = kUnloaded;
    SceneManagerInstanceIDs sceneManagers{};
    SceneRoots roots; // its root transforms
    std::string name; // the name it was loaded by, when loaded by name

    // The name of messages: the name it was loaded by, else its path.
    const std::string& GetDisplayName() const { return name.empty() ? path : name; }
};
