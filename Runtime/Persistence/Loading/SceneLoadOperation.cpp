/*
 * Loads a scene on the loading thread and makes it live on the main thread. Perform loads the
 * preload-data assets and the shared assets file, then the level file, moving its scene objects
 * into the awake queues while assets stay in the integration queues. CanIntegrate drains those
 * queues in time slices and then waits one extra call. IntegrateMainThread either awakens the
 * objects beside the current world or replaces the world with them, and objects left in the awake
 * queues die with the operation.
 */
#include "Persistence/Loading/SceneLoadOperation.h"
#include "Core/Log/Log.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/Loading/SceneLoader.h"
#include "Persistence/PendingLoadTable.h"
#include "Persistence/PersistenceRegistry.h"
#include "Persistence/PreloadData.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include <algorithm>

namespace
{
constexpr int32_t kGlobalGameManagerClassID = 6;
// Objects of these kinds in a level file are assets, not scene objects.
constexpr int32_t kAssetClassIDs[] = {21 /* Material */, 213 /* Sprite */, 28 /* Texture */, 43 /* Mesh */,
                                      74 /* AnimationClip */};

// Derivation counts, so a subclass of any listed asset kind is an asset too.
bool IsSceneObjectClass(int32_t classID)
{
    for (int32_t asset : kAssetClassIDs)
        if (IsClassDerivedFrom(classID, asset))
            return false;
    return true;
}
} // namespace

SceneLoadOperation::SceneLoadOperation(std::shared_ptr<SceneRecord> scene, int32_t loadMode,
                                       bool mustCompleteNextFrame)
    : m_Scene(std::move(scene)), m_LoadMode(loadMode), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

SceneLoadOperation::~SceneLoadOperation()
{
    // Pointers are copied out and the queues cleared before any object is destroyed; after a
    // completed integration the queues are empty, so nothing is destroyed here.
    std::vector<Object*> objects;
    for (int q = 0; q < AwakeQueues::kQueueCount; ++q)
        for (const AwakeQueues::Item& item : m_AwakeQueues.Queue(q))
            objects.push_back(item.object);
    m_AwakeQueues.Clear();
    for (Object* object : objects)
        DestroySingleObject(object);
}

std::vector<int32_t> SceneLoadOperation::ReadPreloadData()
{
    std::vector<int32_t> assets;
    if (m_Scene->sharedAssetsPath.empty())
        return assets;
    PersistenceRegistry& registry = GetPersistenceRegistry();
    int32_t id = registry.InstanceIDFor(m_Scene->sharedAssetsPath, 1);
    registry.LoadObjects({id});
    Object* object = registry.LoadObjectThreaded(id);
    // Anything other than preload data yields an empty list; bundle dependencies load only when
    // the hook exists and the list is non-empty.
    if (!object || !IsObjectDerivedFrom(object, PreloadData::kClassID))
        return assets;
    auto* preload = static_cast<PreloadData*>(object);
    assets = preload->GetAssets();
    auto loadDependencies = GetSceneLoadingHooks().loadBundleDependencies;
    if (loadDependencies && !preload->m_Dependencies.empty())
        loadDependencies(preload->m_Dependencies);
    return assets;
}

void SceneLoadOperation::ListLevelObjects(std::vector<int64_t>& listed, std::vector<int64_t>& sceneObjects)
{
    PersistenceRegistry& registry = GetPersistenceRegistry();
    MutexLock lock(registry.GetRegistryLock());
    SerializedAssetFile* file = registry.GetSerializedFile(registry.InsertPathName(m_Scene->levelPath));
    if (!file)
        return;
    for (int64_t pathID : registry.GetPathIDsOfFile(m_Scene->levelPath))
    {
        int32_t classID = -1;
        MemoryLabel label;
        // Objects whose info can't be read are left out of both lists.
        if (!file->GetObjectInfo(pathID, classID, nullptr, label))
            continue;
        // A scene never replaces a global manager.
        if (IsClassDerivedFrom(classID, kGlobalGameManagerClassID))
            continue;
        listed.push_back(pathID);
        // listed holds assets and scene objects alike; sceneObjects is the subset bound for the
        // awake queues.
        if (IsSceneObjectClass(classID))
            sceneObjects.push_back(pathID);
    }
}

void SceneLoadOperation::Perform()
{
    PersistenceRegistry& registry = GetPersistenceRegistry();
    std::vector<int32_t> preloadAssets = ReadPreloadData();

    std::string loadError = registry.GetLoadError(m_Scene->levelPath);
    if (!loadError.empty())
        ErrorString("%s", loadError.c_str());

    std::vector<int64_t> listed;
    std::vector<int64_t> sceneObjects;
    ListLevelObjects(listed, sceneObjects);

    // The level file's loads add its object count to the total.
    ProgressRecord progress;
    progress.sharedProgress = &ProgressOutput();
    progress.weight = 0.9f;
    progress.total = int32_t(preloadAssets.size());
    m_Queues.AddSortCallback(progress);

    registry.LoadObjects(preloadAssets, &progress);
    if (!m_Scene->sharedAssetsPath.empty())
    {
        // A separate record that carries only the sort callback, with no output or total set here.
        ProgressRecord sortOnly;
        m_Queues.AddSortCallback(sortOnly);
        registry.LoadFileCompletely(m_Scene->sharedAssetsPath, &sortOnly, false);
    }
    // Queues what the preload and shared-assets loads left pending, before the level file is read.
    m_Queues.AppendPendingObjects();

    {
        MutexLock lock(registry.GetRegistryLock());
        std::vector<std::pair<int64_t, int32_t>> loaded;
        if (!listed.empty())
            registry.LoadFileCompletely(m_Scene->levelPath, &progress, true, &listed, &loaded);
        std::sort(sceneObjects.begin(), sceneObjects.end());
        for (const auto& [pathID, instanceID] : loaded)
        {
            if (!std::binary_search(sceneObjects.begin(), sceneObjects.end(), pathID))
                continue;
            PendingLoad entry;
            if (!registry.TakePendingObject(instanceID, entry))
                continue;
            // Scene objects belong to the scene, not to the file: the old world of a later single load is
            // made of exactly these non-persistent objects.
            entry.object->SetIsPersistent(false);
            registry.MakeObjectUnpersistent(instanceID, PersistenceRegistry::kForget);
            m_AwakeQueues.Add(entry);
        }
        // Scene objects taken above are no longer pending, so this append queues only the level's
        // assets.
        m_Queues.AppendPendingObjects();
        registry.CloseSerializedFile(m_Scene->levelPath, true);
        if (!m_Scene->sharedAssetsPath.empty())
            registry.CloseSerializedFile(m_Scene->sharedAssetsPath, true);
    }
    // The last tenth of progress is set when the scene is integrated.
    SetProgress(0.9f);
}

bool SceneLoadOperation::CanIntegrate(float budgetMilliseconds)
{
    if (!m_Queues.IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // When the queues first report done, this returns false once; the next call finds them done
    // again and returns true.
    if (!m_OneMoreFrame)
    {
        m_OneMoreFrame = true;
        return false;
    }
    return true;
}

void SceneLoadOperation::IntegrateMainThread()
{
    SceneLoader& loader = GetSceneLoader();
    loader.PushIntegratingScene(m_Scene.get());
    m_Queues.Free();
    // Additive modes register the objects in the ID map and awaken them beside the current world;
    // every other mode replaces the world.
    if (m_LoadMode == kSceneLoadAdditive || m_LoadMode == kSceneLoadAdditiveAlias)
    {
        m_AwakeQueues.RegisterAllInObjectIDMap();
        loader.AwakenScene(*m_Scene, m_AwakeQueues, m_LoadMode);
    }
    else
    {
        loader.ReplaceWorld(*m_Scene, m_AwakeQueues, m_LoadMode);
    }
    loader.PopIntegratingScene();
    m_Scene->sceneState = SceneRecord::kLoaded;
    if (!loader.GetActiveScene())
        loader.SetActiveScene(m_Scene.get());
    // Cleared so the destructor destroys none of the now-integrated objects.
    m_AwakeQueues.Clear();
    SetProgress(1.0f);
}
