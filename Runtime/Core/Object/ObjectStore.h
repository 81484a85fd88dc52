#pragma once
// Instance IDs and the process-wide map from instance ID to live object: creation through class
// factories, registration, lookup (loading from files on demand) and the destruction path.
#include "Core/Memory/MemoryLabel.h"
#include "Core/Object/Object.h"
#include "Core/Object/ObjectIDMap.h"
#include "Core/Threads/Mutex.h"

// Guards the instance-ID map and run-time ID allocation; held during the whole of DestroySingleObject.
Mutex& GetObjectMapLock();
ObjectIDMap& GetObjectIDMap();

// The next run-time instance ID: the counter starts at -10 and each allocation subtracts 2, so the first
// run-time object gets -12.
int32_t AllocateRuntimeInstanceID();
// Moves the counter down to at most the given value (run-time IDs after the managers start below it).
void LowerRuntimeInstanceIDCounter(int32_t atMost);
// Restarts the counter; for tests that check the exact sequence.
void ResetRuntimeInstanceIDCounterForTests();

// Allocate an ID, cache the class ID and insert into the map (under the lock, or without it).
void RegisterNewObject(Object* object);
void RegisterNewObjectUnlocked(Object* object);
// Cache the class ID and insert an object whose ID is already set.
void RegisterObjectWithInstanceID(Object* object, bool takeLock);

Object* CreateObjectOfClass(int32_t classID, int32_t instanceID, MemoryLabel label, CreationMode mode);

// Never loads.
inline Object* FindLoadedObject(int32_t instanceID)
{
    return GetObjectIDMap().Find(instanceID);
}
// The dereference of every persistent pointer: loads positive IDs on demand through the persistence registry.
Object* FindObjectByInstanceID(int32_t instanceID, bool onLoadingThread = false);
bool DoesObjectExist(int32_t instanceID);

// Removes the object from the map, raises its destroy event and cleans it up; the caller holds the lock.
void UnregisterObject(Object* object);
void DestroySingleObject(Object* object);
void DestroyObjectByInstanceID(int32_t instanceID);

// Typed creation for engine code: the class must be registered with a factory.
template <class T> T* CreateObject(MemoryLabel label = kMemBaseObject, CreationMode mode = CreationMode::Normal)
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, label, mode));
}
