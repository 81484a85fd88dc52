/*
 * Finds scenes by build index or name and turns them into scene records that are loaded by scene
 * load operations on the background loader. ResolveScene fills a SceneLocation from the
 * build-settings list, or from an asset bundle found through the findBundleScene hook.
 * CreateRecord adds a record in the loading state to the scene list, LoadSceneAsync queues the
 * operation for it, and LoadScene waits for every queued operation. One instance per process lives
 * in gSceneLoader; GetSceneLoader creates it on first use and DestroySceneLoader deletes it.
 */
#include "Persistence/Loading/SceneLoader.h"
#include "Core/Log/Log.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/Loading/BackgroundLoader.h"
#include "Persistence/Loading/LoadingMessages.h"
#include "Persistence/Loading/SceneLoadOperation.h"
#include "Persistence/Loading/UnloadUnusedOperation.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include <algorithm>

namespace
{
// Null until the first GetSceneLoader call and again after DestroySceneLoader; GetSceneLoaderPtr
// reports it without creating it.
SceneLoader* gSceneLoader = nullptr;

// Only ASCII A to Z are folded to lower case; every other byte, including the bytes of multi-byte
// characters, must match exactly. Strings of different lengths fail before any character is
// compared.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The scene Assets/Levels/Intro.scene answers to "Intro" and to "Levels/Intro".
bool SceneNameMatches(const std::string& scenePath, const std::string& name)
{
    // The last path component starts after the last slash, or at 0 when there is none; for
    // "Assets/Levels/Intro.scene" the slash is at 13 and the component starts at 14.
    size_t lastSlash = scenePath.rfind('/');
    size_t componentStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    // A dot before componentStart belongs to a directory name, so it is not taken as an extension:
    // "A.b/Intro" keeps its whole text.
    size_t dot = scenePath.rfind('.');
    std::string withoutExtension =
        dot == std::string::npos || dot < componentStart ? scenePath : scenePath.substr(0, dot);
    // The bare file name ("Intro") is tried first, then the path after the first slash
    // ("Levels/Intro"); the full "Assets/Levels/Intro" matches neither.
    if (EqualIgnoringAsciiCase(withoutExtension.substr(componentStart), name))
        return true;
    size_t firstSlash = withoutExtension.find('/');
    return firstSlash != std::string::npos &&
           EqualIgnoringAsciiCase(withoutExtension.substr(firstSlash + 1), name);
}

// The file names come from the index alone: index 3 gives "level3" and "sharedassets3.assets". The
// index must lie within scenes; every caller checks it or takes it from a loop over the list.
void FillFromBuildIndex(const std::vector<std::string>& scenes, int32_t index, SceneLocation& location)
{
    location.path = scenes[size_t(index)];
    location.levelPath = "level" + std::to_string(index);
    location.sharedAssetsPath = "sharedassets" + std::to_string(index) + ".assets";
    location.buildIndex = index;
}
} // namespace

// Clears the global current-root pointer when it points into one of this loader's records, because
// m_Scenes releases them once the loader is gone.
SceneLoader::~SceneLoader()
{
    if (GetCurrentSceneRoots())
        for (const auto& scene : m_Scenes)
            if (GetCurrentSceneRoots() == &scene->roots)
                SetCurrentSceneRoots(nullptr);
}

bool SceneLoader::ResolveScene(const std::string& name, int32_t buildIndex, SceneLocation& location,
                               bool logError)
{
    // Reset first, so a failed lookup leaves an empty location with build index -1.
    location = SceneLocation();
    // A non-negative index never falls back to the name: an index past the list goes straight to
    // the error.
    if (buildIndex >= 0)
    {
        if (size_t(buildIndex) < m_BuildScenes.size())
        {
            FillFromBuildIndex(m_BuildScenes, buildIndex, location);
            return true;
        }
    }
    else
    {
        std::string streamName;
        SceneLoadingHooks& hooks = GetSceneLoadingHooks();
        // A bundle scene wins over a build-settings scene of the same name, and an empty stream
        // name counts as not found. The stream name serves as both path and level file, with
        // ".sharedAssets" appended for the shared assets.
        if (hooks.findBundleScene && hooks.findBundleScene(name, streamName) && !streamName.empty())
        {
            location.path = streamName;
            location.levelPath = streamName;
            location.sharedAssetsPath = streamName + ".sharedAssets";
            location.buildIndex = -1;
            return true;
        }
        // The first matching build scene in list order wins, so two scenes with the same file name
        // in different folders resolve to the earlier one unless the folder-qualified form tells
        // them apart.
        for (size_t i = 0; i < m_BuildScenes.size(); ++i)
        {
            if (SceneNameMatches(m_BuildScenes[i], name))
            {
                FillFromBuildIndex(m_BuildScenes, int32_t(i), location);
                return true;
            }
        }
    }
    // The build index is logged as given, which is -1 for a lookup by name.
    if (logError)
        ErrorString(LoadingMessages::kSceneNotInBuild, name.c_str(), buildIndex);
    return false;
}

std::shared_ptr<SceneRecord> SceneLoader::CreateRecord(const SceneLocation& location,
                                                       const std::string& loadedByName)
{
    // The record enters m_Scenes already in the loading state, so UnloadScene refuses it and
    // DestroyOldWorld keeps it in the list.
    auto scene = std::make_shared<SceneRecord>();
    scene->path = location.path;
    scene->levelPath = location.levelPath;
    scene->sharedAssetsPath = location.sharedAssetsPath;
    scene->buildIndex = location.buildIndex;
    scene->name = loadedByName;
    scene->sceneState = SceneRecord::kLoading;
    m_Scenes.push_back(scene);
    return scene;
}

AsyncOperation* SceneLoader::LoadSceneAsync(const SceneLocation& location, int32_t mode,
                                            bool mustCompleteNextFrame, const std::string& loadedByName)
{
    std::shared_ptr<SceneRecord> scene = CreateRecord(location, loadedByName);
    // The operation is created and queued before the collection, so a single load's collection
    // sits behind it in the queue.
    auto* operation = new SceneLoadOperation(scene, mode, mustCompleteNextFrame);
    BackgroundLoader& loader = GetBackgroundLoader();
    loader.QueueOperation(operation);
    // Only single loads queue the collection. Its creating reference is released at once, and the
    // caller never sees it.
    if (mode == kSceneLoadSingle)
    {
        auto* unload = new UnloadUnusedOperation(1);
        loader.QueueOperation(unload);
        unload->Release();
    }
    return operation;
}

std::shared_ptr<SceneRecord> SceneLoader::LoadScene(const SceneLocation& location, int32_t mode,
                                                    const std::string& loadedByName)
{
    // The cast holds because LoadSceneAsync always creates a SceneLoadOperation. The scene is
    // taken before the wait and before Release, so it no longer depends on the operation.
    AsyncOperation* operation = LoadSceneAsync(location, mode, true, loadedByName);
    std::shared_ptr<SceneRecord> scene = static_cast<SceneLoadOperation*>(operation)->GetScene();
    // Waits for every queued operation, including other pending loads and the collection that a
    // single load adds.
    GetBackgroundLoader().WaitForAllOperations();
    operation->Release();
    return scene;
}

std::shared_ptr<SceneRecord> SceneLoader::LoadFirstScene()
{
    SceneLocation location;
    // With an empty build list the path is empty, but the level files are still level0 and
    // sharedassets0.assets.
    location.path = m_BuildScenes.empty() ? std::string() : m_BuildScenes[0];
    location.levelPath = "level0";
    location.sharedAssetsPath = "sharedassets0.assets";
    location.buildIndex = 0;
    return LoadScene(location, kSceneLoadStartup);
}

AsyncOperation* SceneLoader::LoadSceneAsyncNameIndex(const std::string& name, int32_t buildIndex,
                                                     bool additive, bool mustCompleteNextFrame)
{
    SceneLocation location;
    if (!ResolveScene(name, buildIndex, location))
        return nullptr;
    // A scene resolved by index gets no loaded-by name, so its display name falls back to its
    // path; a lookup by name keeps the name as the caller wrote it.
    return LoadSceneAsync(location, additive ? kSceneLoadAdditive : kSceneLoadSingle, mustCompleteNextFrame,
                          buildIndex < 0 ? name : std::string());
}

bool SceneLoader::UnloadSceneNameIndex(const std::string& name, int32_t buildIndex)
{
    SceneLocation location;
    // No error is logged for an unknown scene; the caller only gets false.
    if (!ResolveScene(name, buildIndex, location, false))
        return false;
    // The match is by level file, so when the same scene is loaded twice, the copy that comes
    // first in list order is unloaded; copies still loading are skipped.
    for (const auto& scene : m_Scenes)
        if (scene->levelPath == location.levelPath && scene->sceneState == SceneRecord::kLoaded)
        {
            // The local shared pointer keeps the record alive while UnloadScene erases it from
            // m_Scenes; the loop returns right after, so it does not go on over the changed
            // vector.
            std::shared_ptr<SceneRecord> keepAlive = scene;
            return UnloadScene(*keepAlive);
        }
    return false;
}

int32_t SceneLoader::GetLoadedSceneCount() const
{
    // Only records in the loaded state count; records that are loading or unloaded do not.
    return int32_t(std::count_if(m_Scenes.begin(), m_Scenes.end(),
                                 [](const auto& s) { return s->sceneState == SceneRecord::kLoaded; }));
}

bool SceneLoader::CanStreamedLevelBeLoaded(int32_t buildIndex) const
{
    // Only the index range of the build list is checked, so no level is ever reported as still
    // streaming.
    return buildIndex >= 0 && buildIndex < GetLevelCount();
}

float SceneLoader::GetStreamProgressForLevel(int32_t buildIndex) const
{
    // Progress is all or nothing: 1 for any index in range, 0 otherwise.
    return CanStreamedLevelBeLoaded(buildIndex) ? 1.0f : 0.0f;
}

bool SceneLoader::CanStreamedLevelBeLoadedByName(const std::string& name)
{
    SceneLocation location;
    // Index -1 forces the lookup by name, asset bundles included, with the error kept quiet.
    return ResolveScene(name, -1, location, false);
}

void SceneLoader::SetActiveScene(SceneRecord* scene)
{
    // The previous scene is saved first so that the hook gets both scenes; it is null for the
    // first scene.
    SceneRecord* previous = m_ActiveScene;
    m_ActiveScene = scene;
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // Passing null leaves the current root list and the manager slots as they were, but the hook
    // still runs with next null.
    if (scene)
    {
        SetCurrentSceneRoots(&scene->roots);
        if (hooks.fillSceneManagerSlots)
            hooks.fillSceneManagerSlots(scene->sceneManagers);
    }
    hooks.activeSceneChanged.Invoke(previous, scene);
}

bool SceneLoader::MarkDontDestroyOnLoad(Object* object)
{
    if (!object)
        return false;
    GameObject* gameObject = nullptr;
    // A game object is used as it is and a component stands for its game object; any other kind of
    // object ends with the warning.
    if (IsObjectDerivedFrom(object, GameObject::kClassID))
        gameObject = static_cast<GameObject*>(object);
    else if (IsObjectDerivedFrom(object, Component::kClassID))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->GetTransform() : nullptr;
    // Only roots are accepted: a game object whose transform has a parent is refused, and one
    // without a transform counts as a root.
    if (!gameObject || (transform && transform->GetParent()))
    {
        WarningStringObject(object->GetInstanceID(), "%s", LoadingMessages::kDontDestroyOnLoadRootOnly);
        return false;
    }
    int32_t id = gameObject->GetInstanceID();
    // Each instance ID is stored once, but marking an object again still calls LeaveRootList.
    if (std::find(m_KeepList.begin(), m_KeepList.end(), id) == m_KeepList.end())
        m_KeepList.push_back(id);
    if (transform)
        transform->LeaveRootList();
    return true;
}

SceneLoader& GetSceneLoader()
{
    // Created lazily on the first call, with no locking, in keeping with the main-thread-only
    // rule.
    if (!gSceneLoader)
        gSceneLoader = new SceneLoader();
    return *gSceneLoader;
}

SceneLoader* GetSceneLoaderPtr()
{
    return gSceneLoader;
}

void DestroySceneLoader()
{
    // The global is cleared before the delete, so GetSceneLoaderPtr returns null while the
    // destructor runs.
    SceneLoader* loader = gSceneLoader;
    gSceneLoader = nullptr;
    delete loader;
}
