// What a scene does to the world of live game objects: replacing it on a single load, awakening a freshly
// loaded scene, unloading one scene, and the level-loaded message.
#include "Core/Log/Log.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/AwakeQueues.h"
#include "Persistence/Loading/LoadingMessages.h"
#include "Persistence/Loading/SceneLoader.h"
#include "Scene/DestroyObject.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace
{
// The scene managers in slot order (23 to 26).
constexpr const char* kSceneManagerClassNames[4] = {"SceneSettings", "RenderSettings", "LightmapSettings",
                                                    "NavMeshSettings"};

// Gives a game object only when a loaded object under this ID derives from GameObject. IDs of
// destroyed objects give null, which is how the loops below skip objects that are already gone.
GameObject* LiveGameObject(int32_t instanceID)
{
    Object* object = FindLoadedObject(instanceID);
    return object && IsObjectDerivedFrom(object, GameObject::kClassID) ? static_cast<GameObject*>(object)
                                                                       : nullptr;
}

// The game object and every game object below it.
void MarkHierarchy(GameObject& gameObject, std::unordered_set<int32_t>& marks)
{
    // Recurses over the child transforms; a child transform without a game object is passed over
    // together with its subtree.
    marks.insert(gameObject.GetInstanceID());
    Transform* transform = gameObject.GetTransform();
    if (!transform)
        return;
    for (const auto& child : transform->GetChildren())
        if (Transform* t = child.Get())
            if (GameObject* childObject = t->GetGameObjectPtr())
                MarkHierarchy(*childObject, marks);
}

bool IsRootGameObject(GameObject& gameObject)
{
    // A game object without a transform counts as a root.
    Transform* transform = gameObject.GetTransform();
    return !transform || !transform->GetParent();
}

// Destroys the listed game objects that are still alive: the roots first (each with its hierarchy), then
// any left over.
void DestroyGameObjects(const std::vector<int32_t>& ids)
{
    // Both passes look each ID up again, so an object that already went with an earlier root is
    // skipped rather than destroyed twice.
    for (int32_t id : ids)
        if (GameObject* gameObject = LiveGameObject(id))
            if (IsRootGameObject(*gameObject))
                DestroyObjectHighLevel(gameObject);
    for (int32_t id : ids)
        if (GameObject* gameObject = LiveGameObject(id))
            DestroyObjectHighLevel(gameObject);
}
} // namespace

void SendLevelWasLoaded(int32_t buildIndex)
{
    // Nothing is sent when the message name is unknown or its ID is negative.
    const MessageIdentifier* message = FindMessageByName(LoadingMessages::kLevelWasLoadedMessage);
    if (!message || message->messageID < 0)
        return;
    // IDs first: a receiver may destroy or activate other game objects.
    std::vector<int32_t> ids;
    // Both the tagged and the untagged active lists are walked, each linked through GetNextActive.
    for (GameObject* list : {GetFirstTaggedActiveGameObject(), GetFirstUntaggedActiveGameObject()})
        for (GameObject* gameObject = list; gameObject; gameObject = gameObject->GetNextActive())
            ids.push_back(gameObject->GetInstanceID());
    for (int32_t id : ids)
    {
        // Each receiver is checked again before sending, so an object that an earlier receiver
        // destroyed or deactivated gets no message.
        GameObject* gameObject = LiveGameObject(id);
        if (!gameObject || !gameObject->IsActive())
            continue;
        MessageData data = MessageData::Int(buildIndex);
        gameObject->SendMessageAny(*message, data);
    }
}

void SceneLoader::AwakenScene(SceneRecord& scene, AwakeQueues& queues, int32_t mode)
{
    // The class IDs are looked up by name on every call; a name that resolves to a negative ID
    // never matches, so its entry keeps its old value.
    int32_t managerClassIDs[4];
    for (int i = 0; i < 4; ++i)
        managerClassIDs[i] = NameToClassID(kSceneManagerClassNames[i]);
    // Every queue is scanned; when the scene holds two objects of one manager class, the last one
    // scanned wins.
    for (int q = 0; q < AwakeQueues::kQueueCount; ++q)
        for (const AwakeQueues::Item& item : queues.Queue(q))
            for (int i = 0; i < 4; ++i)
                if (managerClassIDs[i] >= 0 && item.object && item.object->GetClassID() == managerClassIDs[i])
                    scene.sceneManagers[size_t(i)] = item.instanceID;

    // Additive loads (either mode value) record their managers but leave the manager slots to the
    // active scene; only single and start-up loads fill the slots.
    bool additive = mode == kSceneLoadAdditive || mode == kSceneLoadAdditiveAlias;
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    if (!additive && hooks.fillSceneManagerSlots)
        hooks.fillSceneManagerSlots(scene.sceneManagers);
    // The scene's root transforms join its own root list while they awake.
    SetCurrentSceneRoots(&scene.roots);
    hooks.beforeSceneAwake.Invoke(scene, queues, mode);
    queues.AwakeAll(kAwakeLoadFromFile);
    hooks.afterSceneAwake.Invoke(scene, mode);
    // Afterwards new roots go back to the active scene's list, or stay with this scene when no
    // scene is active yet.
    SetCurrentSceneRoots(m_ActiveScene ? &m_ActiveScene->roots : &scene.roots);
}

void SceneLoader::DropScene(const SceneRecord& scene)
{
    // Every pointer into the record is cleared before it leaves m_Scenes, since the removal may
    // release its last owner.
    if (m_ActiveScene == &scene)
        m_ActiveScene = nullptr;
    if (GetCurrentSceneRoots() == &scene.roots)
        SetCurrentSceneRoots(nullptr);
    m_Scenes.erase(
        std::remove_if(m_Scenes.begin(), m_Scenes.end(), [&](const auto& s) { return s.get() == &scene; }),
        m_Scenes.end());
}

void SceneLoader::DestroyOldWorld()
{
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    auto start = std::chrono::steady_clock::now();

    // The keep marks cover each kept game object with its whole hierarchy: its children go with it.
    std::unordered_set<int32_t> keep;
    // Kept IDs whose game object was destroyed are dropped first, which makes the dereference
    // below valid for every remaining ID.
    m_KeepList.erase(std::remove_if(m_KeepList.begin(), m_KeepList.end(),
                                    [](int32_t id) { return LiveGameObject(id) == nullptr; }),
                     m_KeepList.end());
    for (int32_t id : m_KeepList)
        MarkHierarchy(*LiveGameObject(id), keep);

    // worldReplacing runs once the keep marks exist and before anything is destroyed.
    hooks.worldReplacing.Invoke();

    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, true);
    std::vector<int32_t> doomed;
    // Persistent game objects survive along with the kept hierarchies; everything else is
    // destroyed.
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && keep.count(object->GetInstanceID()) == 0)
            doomed.push_back(object->GetInstanceID());
    DestroyGameObjects(doomed);

    // Every scene that is not still loading leaves the list.
    std::vector<std::shared_ptr<SceneRecord>> dropped;
    // Scenes still in the loading state stay in the list; loaded and unloaded records both leave
    // it.
    for (const auto& scene : m_Scenes)
        if (scene->sceneState != SceneRecord::kLoading)
            dropped.push_back(scene);
    // sceneUnloaded runs for every loaded scene before any record is dropped, so the handlers
    // still see the full list; unloaded records leave the list without it.
    for (const auto& scene : dropped)
        if (scene->sceneState == SceneRecord::kLoaded)
            hooks.sceneUnloaded.Invoke(*scene);
    for (const auto& scene : dropped)
    {
        // The state is set before DropScene, so any holder that still keeps the record, such as
        // its operation, reads it as unloaded.
        scene->sceneState = SceneRecord::kUnloaded;
        DropScene(*scene);
    }
    hooks.worldDestroyed.Invoke();
    // The time covers the marking, the destruction and every hook, taken with the steady clock in
    // milliseconds.
    double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ConsolePrint(LoadingMessages::kUnloadTime, milliseconds);
}

void SceneLoader::ReplaceWorld(SceneRecord& scene, AwakeQueues& queues, int32_t mode)
{
    // The order matters: the old world goes first, the queued objects are then registered in the
    // object ID map, and only then are they awakened.
    DestroyOldWorld();
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    hooks.resetInputEventSelection.Invoke();
    queues.RegisterAllInObjectIDMap();
    AwakenScene(scene, queues, mode);

    // After the awakening come the clean-up hooks, a full script collection, the physics manager's
    // AwakeAfterLoad with 0 and the quality level.
    hooks.afterLoad.Invoke();
    hooks.collectScriptGarbage.Invoke();
    if (Object* physics = GetGlobalManager(kPhysicsManagerSlot))
        physics->AwakeAfterLoad(0);
    hooks.reapplyQualityLevel.Invoke();

    // Start-up loads send no OnLevelWasLoaded; the two hooks after it run in every mode.
    if (mode != kSceneLoadStartup)
        SendLevelWasLoaded(scene.buildIndex);
    hooks.levelLoaded.Invoke(scene);
    hooks.didFinishLoadingScene.Invoke();
}

bool SceneLoader::UnloadScene(SceneRecord& scene)
{
    auto it =
        std::find_if(m_Scenes.begin(), m_Scenes.end(), [&](const auto& s) { return s.get() == &scene; });
    // A record that is not in the list is refused; an unloaded record still in it counts as
    // already unloaded.
    if (it == m_Scenes.end())
        return false;
    if (scene.sceneState == SceneRecord::kUnloaded)
        return true;
    if (scene.sceneState == SceneRecord::kLoading)
        return false;
    // Only loaded scenes get this far, so a count of 1 means this is the last loaded scene.
    if (GetLoadedSceneCount() <= 1)
    {
        WarningString(LoadingMessages::kUnloadLastScene, scene.GetDisplayName().c_str(), scene.buildIndex);
        return false;
    }
    // Held locally because DropScene removes the list's reference, which may be the last one.
    std::shared_ptr<SceneRecord> keepAlive = *it;
    if (m_ActiveScene == &scene)
    {
        // The first other loaded scene in list order becomes active; one exists because at least
        // two scenes are loaded.
        for (const auto& other : m_Scenes)
            if (other.get() != &scene && other->sceneState == SceneRecord::kLoaded)
            {
                SetActiveScene(other.get());
                break;
            }
    }
    // The root IDs are gathered first, since destroying game objects changes the root list being
    // walked.
    std::vector<int32_t> roots;
    for (Transform* t = scene.roots.First(); t; t = t->GetNextRoot())
        if (GameObject* gameObject = t->GetGameObjectPtr())
            roots.push_back(gameObject->GetInstanceID());
    DestroyGameObjects(roots);
    // sceneUnloaded runs after the objects are destroyed, while the record is still in the list
    // and still marked loaded.
    GetSceneLoadingHooks().sceneUnloaded.Invoke(scene);
    scene.sceneState = SceneRecord::kUnloaded;
    DropScene(scene);
    return true;
}
