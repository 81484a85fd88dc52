#pragma once
// The persistence registry's side of object lookups and destruction. The registry (which sits above the
// core) installs itself at start-up; without it, only objects in the instance-ID map exist.
#include <cstdint>

class Object;

class PersistenceInterface
{
public:
    virtual ~PersistenceInterface() = default;

    // Main thread: load the object a positive instance ID names from its file. Null when it cannot.
    virtual Object* LoadObject(int32_t instanceID) = 0;
    // Loading thread: answer from the registry's own bookkeeping without touching the instance-ID map.
    virtual Object* FindObjectOnLoadingThread(int32_t instanceID) = 0;
    // Whether the ID names an object in some file (loaded or not).
    virtual bool IsInstanceIDInAnyFile(int32_t instanceID) = 0;
    // A persistent object is being destroyed: forget its file binding.
    virtual void ObjectIsBeingDestroyed(Object* object) = 0;
    // An instance ID goes away (not as the destruction of a loaded object).
    virtual void InstanceIDGoesAway(int32_t instanceID) = 0;
};

void SetPersistenceInterface(PersistenceInterface* persistence);
PersistenceInterface* GetPersistenceInterface();
