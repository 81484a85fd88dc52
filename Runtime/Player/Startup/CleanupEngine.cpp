/*
 * Destroys all live objects in stages at quit, then releases the engine's global systems. Each
 * stage gathers the instance IDs of a class through DestroyLiveObjects and destroys those that
 * pass a filter. Game objects go through the high-level destroy; everything else is destroyed one
 * object at a time. The filters widen step by step, from scene objects without the don't-save flag
 * to every remaining object. The startup hooks' world clean-up events run at the start and between
 * the object passes.
 */
#include "Player/Startup/CleanupEngine.h"

#include "Core/Hooks/StartupHooks.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Graphics/Device/GfxDevice.h"
#include "Persistence/BuiltinResourceTable.h"
#include "Player/Managers/GlobalManagerLoading.h"
#include "Player/Startup/PlayerInitEngine.h"
#include "Scene/DestroyObject.h"
#include "Scene/GameObject.h"
#include "Serialization/BaseObjects/GameManager.h"

#include <vector>

namespace
{
// Hide flag 4: the object is not saved with the scene and outlives the world clean-up's first pass.
constexpr uint32_t kHideFlagDontSave = 4;

bool HasDontSaveFlag(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagDontSave) != 0;
}

bool IsSceneObjectToClear(const Object& object)
{
    // Persistent objects and objects carrying the don't-save flag survive this first pass.
    return !object.IsPersistent() && !HasDontSaveFlag(object);
}

bool IsNotPersistent(const Object& object)
{
    return !object.IsPersistent();
}

bool IsNonManagerWithoutDontSave(const Object& object)
{
    return !IsObjectDerivedFrom(&object, GameManager::kClassID) && !HasDontSaveFlag(object);
}

bool IsNonManager(const Object& object)
{
    return !IsObjectDerivedFrom(&object, GameManager::kClassID);
}

bool Anything(const Object&)
{
    return true;
}
} // namespace

void DestroyLiveObjects(int32_t classID, ObjectCleanupFilter filter, bool highLevel)
{
    std::vector<int32_t> ids;
    // IDs are gathered before any destroy, and each is looked up again, so the loop works on its
    // own list rather than on the changing object store.
    FindObjectsOfClass(classID, ids, true);
    for (int32_t id : ids)
    {
        Object* object = FindLoadedObject(id);
        if (!object || !filter(*object))
            continue;
        if (highLevel)
            DestroyObjectHighLevel(object, true);
        else
            DestroySingleObject(object);
    }
}

void CleanupEngine()
{
    StartupHooks& hooks = GetStartupHooks();
    hooks.worldCleanupBegin.Invoke();

    // Game objects go with their components and children.
    DestroyLiveObjects(GameObject::kClassID, &IsSceneObjectToClear, true);
    // This pass takes the non-persistent game objects the first pass spared, those with the
    // don't-save flag.
    DestroyLiveObjects(GameObject::kClassID, &IsNotPersistent, true);

    // Other objects follow the same two-step order, with the middle hook running between the
    // passes while the managers still exist.
    DestroyLiveObjects(Object::kClassID, &IsNonManagerWithoutDontSave, false);
    hooks.worldCleanupMiddle.Invoke();
    DestroyLiveObjects(Object::kClassID, &IsNonManager, false);

    // Managers are excluded from every pass above and are cleaned here. The Anything pass then
    // destroys whatever is left, managers included.
    CleanupGlobalManagers();
    DestroyLiveObjects(Object::kClassID, &Anything, false);

    ReleaseEngineSingletons();
    CleanupClasses();
    // Built-in resources are destroyed only when graphics were initialized, and before the
    // graphics device.
    if (IsEngineGraphicsInitialized())
        DestroyBuiltinResources();
    DestroyGfxDevice();
    DestroyJobSystem();
}
