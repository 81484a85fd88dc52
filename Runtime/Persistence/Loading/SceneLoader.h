#pragma once
// The scenes of the process: the scene list, the active scene, the stack of scenes being integrated and the
// keep list of game objects that survive single loads. Scenes are found by build index or name in the build
// settings' scene list (which the player hands over once its managers are loaded) and loaded, additively or
// replacing the loaded ones, through the background loader. Main thread only.
//
// Level and shared asset file names ("level3", "sharedassets3.assets") are persistence-registry path names:
// they resolve through the registry's path remaps or against the working directory.
#include "Persistence/Loading/SceneRecord.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AsyncOperation;
class AwakeQueues;
class Object;

enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,        // replaces the loaded scenes
    kSceneLoadAdditive = 1,      // added beside them
    kSceneLoadStartup = 2,       // the first scene at start-up
    kSceneLoadAdditiveAlias = 5, // treated exactly as additive
};

// Where a scene's data is: the result of ResolveScene.
struct SceneLocation
{
    std::string path;
    std::string levelPath;
    std::string sharedAssetsPath;
    int32_t buildIndex = -1;
};

class SceneLoader
{
public:
    SceneLoader() = default;
    ~SceneLoader();
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // The build settings' `scenes` (asset paths in build order).
    void SetBuildSettingsScenes(std::vector<std::string> scenes) { m_BuildScenes = std::move(scenes); }
    const std::vector<std::string>& GetBuildSettingsScenes() const { return m_BuildScenes; }

    // By index when buildIndex >= 0 (the name is ignored), else by name: a loaded asset bundle's scene
    // first, then the build settings' scenes in order. On failure the build-settings error is logged (when
    // logError) and false returned.
    bool ResolveScene(const std::string& name, int32_t buildIndex, SceneLocation& location,
                      bool logError = true);

    // Queues the load and returns the operation with one reference for the caller (who releases it). A
    // single load also queues an unused-object collection behind it.
    AsyncOperation* LoadSceneAsync(const SceneLocation& location, int32_t mode, bool mustCompleteNextFrame,
                                   const std::string& loadedByName = std::string());
    // The same, completed at once (every queued operation completes with it).
    std::shared_ptr<SceneRecord> LoadScene(const SceneLocation& location, int32_t mode,
                                           const std::string& loadedByName = std::string());
    // The start-up load: "level0" with "sharedassets0.assets", build index 0, mode start-up, synchronous.
    std::shared_ptr<SceneRecord> LoadFirstScene();

    // The script side: resolves (name, build index), then loads additively or singly. Null after the
    // build-settings error when the scene cannot be resolved; otherwise the caller releases the reference.
    AsyncOperation* LoadSceneAsyncNameIndex(const std::string& name, int32_t buildIndex, bool additive,
                                            bool mustCompleteNextFrame);
    // Unloads the loaded scene that (name, build index) names; false when none does or it cannot unload.
    bool UnloadSceneNameIndex(const std::string& name, int32_t buildIndex);

    // False for a scene not in the list, a scene still loading and the last loaded scene (with its
    // warning); true for an unloaded one and after unloading.
    bool UnloadScene(SceneRecord& scene);
    // Keeps a root game object (or the root game object of a component) through single loads.
    bool MarkDontDestroyOnLoad(Object* object);

    // Level queries of the script side.
    int32_t GetLevelCount() const { return int32_t(m_BuildScenes.size()); }
    bool CanStreamedLevelBeLoaded(int32_t buildIndex) const;
    float GetStreamProgressForLevel(int32_t buildIndex) const;
    bool CanStreamedLevelBeLoadedByName(const std::string& name);

    SceneRecord* GetActiveScene() const { return m_ActiveScene; }
    // Makes the scene active: its managers go to the manager slots, new roots join it, and the
    // active-scene hooks run with (previous, scene).
    void SetActiveScene(SceneRecord* scene);
    const std::vector<std::shared_ptr<SceneRecord>>& GetScenes() const { return m_Scenes; }
    int32_t GetLoadedSceneCount() const;
    const std::vector<int32_t>& GetKeepList() const { return m_KeepList; }

    // ---- Used by the scene load operation while it integrates ----
    void PushIntegratingScene(SceneRecord* scene) { m_IntegrationStack.push_back(scene); }
    void PopIntegratingScene() { m_IntegrationStack.pop_back(); }
    const std::vector<SceneRecord*>& GetIntegrationStack() const { return m_IntegrationStack; }
    // Destroys the old world, then registers and awakens the new scene (single and start-up loads).
    void ReplaceWorld(SceneRecord& scene, AwakeQueues& queues, int32_t mode);
    // Finds the scene's managers among the queued objects and awakens the queues.
    void AwakenScene(SceneRecord& scene, AwakeQueues& queues, int32_t mode);

private:
    std::shared_ptr<SceneRecord> CreateRecord(const SceneLocation& location, const std::string& loadedByName);
    void DestroyOldWorld();
    void DropScene(const SceneRecord& scene);

    std::vector<std::string> m_BuildScenes;
    std::vector<std::shared_ptr<SceneRecord>> m_Scenes;
    std::vector<SceneRecord*> m_IntegrationStack;
    SceneRecord* m_ActiveScene = nullptr;
    std::vector<int32_t> m_KeepList;
};

// The process-wide scene loader, created on first use and destroyed at quit.
SceneLoader& GetSceneLoader();
SceneLoader* GetSceneLoaderPtr();
void DestroySceneLoader();

// "OnLevelWasLoaded" with the build index, to every active game object.
void SendLevelWasLoaded(int32_t buildIndex);
