/*
 * Owns the process-wide instance-ID map and its lock, hands out runtime instance IDs, and creates,
 * finds and destroys objects. Creation calls the registry's factory and then registration, which
 * caches the concrete class ID in the flags word; lookups fall back to the persistence interface;
 * destruction fires the destroy event, leaves the map, runs CleanupBeforeDestroy and frees the
 * memory.
 */
#include "Core/Object/ObjectStore.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/PersistenceInterface.h"
#include <atomic>

namespace
{
// Created before main runs and never destroyed: objects may be looked up from static destructors.
struct ObjectStoreState
{
    ObjectIDMap map{ObjectIDMap::kDefaultBuckets};
    Mutex lock;
};

ObjectStoreState& Store()
{
    // The state is heap-allocated and never deleted, so no destructor runs at exit.
    static ObjectStoreState* state = new ObjectStoreState();
    return *state;
}

// Touch the store during static initialisation so it exists before main.
[[maybe_unused]] const bool gStoreCreatedAtStartup = (Store(), true);

// Each runtime ID is the counter after subtracting 2, so the first is -12; runtime IDs stay
// negative and even, clear of the -1 and -2 bucket markers.
int32_t gRuntimeInstanceIDCounter = -10;
PersistenceInterface* gPersistence = nullptr;
} // namespace

Mutex& GetObjectMapLock()
{
    return Store().lock;
}

ObjectIDMap& GetObjectIDMap()
{
    return Store().map;
}

void SetPersistenceInterface(PersistenceInterface* persistence)
{
    gPersistence = persistence;
}

PersistenceInterface* GetPersistenceInterface()
{
    return gPersistence;
}

int32_t AllocateRuntimeInstanceID()
{
    MutexLock lock(GetObjectMapLock());
    gRuntimeInstanceIDCounter -= 2;
    return gRuntimeInstanceIDCounter;
}

// Only moves the counter downward: at -12 with atMost -100, the next ID is -102.
void LowerRuntimeInstanceIDCounter(int32_t atMost)
{
    MutexLock lock(GetObjectMapLock());
    if (gRuntimeInstanceIDCounter > atMost)
        gRuntimeInstanceIDCounter = atMost;
}

void ResetRuntimeInstanceIDCounterForTests()
{
    MutexLock lock(GetObjectMapLock());
    gRuntimeInstanceIDCounter = -10;
}

// The caller must hold the map lock or be on the unlocked creation path; CacheClassID works here
// because construction is finished, so the virtual call returns the concrete class's ID.
void RegisterNewObjectUnlocked(Object* object)
{
    gRuntimeInstanceIDCounter -= 2;
    object->SetInstanceID(gRuntimeInstanceIDCounter);
    object->CacheClassID();
    GetObjectIDMap().Insert(object->GetInstanceID(), object);
}

void RegisterNewObject(Object* object)
{
    MutexLock lock(GetObjectMapLock());
    RegisterNewObjectUnlocked(object);
}

void RegisterObjectWithInstanceID(Object* object, bool takeLock)
{
    object->CacheClassID();
    if (takeLock)
    {
        MutexLock lock(GetObjectMapLock());
        GetObjectIDMap().Insert(object->GetInstanceID(), object);
    }
    else
        GetObjectIDMap().Insert(object->GetInstanceID(), object);
}

Object* CreateObjectOfClass(int32_t classID, int32_t instanceID, MemoryLabel label, CreationMode mode)
{
    const ClassInfo* info = GetClassInfo(classID);
    // Unregistered IDs and classes without a factory, such as abstract ones, give null.
    if (!info || !info->factory)
        return nullptr;
    Object* object = info->factory(label, mode);
    if (!object)
        return nullptr;
    // A Deferred object with a given ID is not entered into the map here; a zero ID gets a fresh
    // runtime ID, taking the lock in every mode but MainThreadUnlocked.
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        object->CacheClassID();
        if (mode == CreationMode::Normal)
            RegisterObjectWithInstanceID(object, true);
        else if (mode == CreationMode::MainThreadUnlocked)
            RegisterObjectWithInstanceID(object, false);
        return object;
    }
    if (mode == CreationMode::MainThreadUnlocked)
        RegisterNewObjectUnlocked(object);
    else
        RegisterNewObject(object);
    return object;
}

Object* FindObjectByInstanceID(int32_t instanceID, bool onLoadingThread)
{
    // On the loading thread the map is skipped and the persistence interface alone answers.
    if (onLoadingThread)
        return gPersistence ? gPersistence->FindObjectOnLoadingThread(instanceID) : nullptr;
    if (instanceID == 0)
        return nullptr;
    if (Object* o = GetObjectIDMap().Find(instanceID))
        return o;
    // Only positive IDs missing from the map are loaded through persistence; negative runtime IDs
    // exist only in the map.
    if (instanceID > 0 && gPersistence)
        return gPersistence->LoadObject(instanceID);
    return nullptr;
}

bool DoesObjectExist(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    if (GetObjectIDMap().Find(instanceID))
        return true;
    return gPersistence && gPersistence->IsInstanceIDInAnyFile(instanceID);
}

void UnregisterObject(Object* object)
{
    // The destroy event fires while the object is still mapped under its instance ID, and its
    // entries are freed afterwards.
    if (object->m_EventList)
    {
        InvokeEvent(object, kObjectEventDestroy);
        ObjectEventEntry* e = object->m_EventList;
        while (e)
        {
            ObjectEventEntry* next = e->next;
            FreeMemory(e, kMemPoolAlloc);
            e = next;
        }
        object->m_EventList = nullptr;
    }
    GetObjectIDMap().Erase(object->GetInstanceID());
    object->CleanupBeforeDestroy();
    object->SetInstanceID(0);
    if (object->m_ScriptingObject)
    {
        if (GetScriptingObjectHooks().clearNativePointer)
            GetScriptingObjectHooks().clearNativePointer(object->m_ScriptingObject);
        object->SetScriptingObject(nullptr);
    }
}

namespace
{
void DestroyLocked(Object* object)
{
    UnregisterObject(object);
    // The label is read before the destructor runs, since the flags word is not usable after it.
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeMemory(object, label);
}
} // namespace

void DestroySingleObject(Object* object)
{
    if (!object)
        return;
    if (object->IsPersistent() && gPersistence)
        gPersistence->ObjectIsBeingDestroyed(object);
    MutexLock lock(GetObjectMapLock());
    DestroyLocked(object);
}

void DestroyObjectByInstanceID(int32_t instanceID)
{
    if (gPersistence)
        gPersistence->InstanceIDGoesAway(instanceID);
    MutexLock lock(GetObjectMapLock());
    if (Object* object = GetObjectIDMap().Find(instanceID))
        DestroyLocked(object);
}
