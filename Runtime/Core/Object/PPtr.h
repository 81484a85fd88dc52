#pragma once
// Persistent pointers. In memory a PPtr is one instance ID (0 = null); in files it is a (file ID, path ID)
// pair. Dereferencing looks the object up and loads it from its file when needed.
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"

template <class T> class PPtr
{
public:
    using ObjectType = T;

    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int32_t id)
    {
        PPtr p;
        p.m_InstanceID = id;
        return p;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    // Used by reading visitors: a plain PPtr keeps the ID and resolves lazily.
    void SetInstanceIDFromTransfer(int32_t id, bool onLoadingThread) { m_InstanceID = id; }
    bool IsNull() const { return m_InstanceID == 0; }

    T* Get() const
    {
        Object* o = FindObjectByInstanceID(m_InstanceID);
        return (o && IsObjectDerivedFrom(o, T::kClassID)) ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};

// A reference kept as a resolved object pointer that is still transferred as a PPtr: reading visitors
// resolve it at once (children and parent of a transform, components of a game object).
template <class T> class ImmediatePtr
{
public:
    using ObjectType = T;

    ImmediatePtr() = default;
    ImmediatePtr(T* object) : m_Object(object) {}

    int32_t GetInstanceID() const { return m_Object ? m_Object->GetInstanceID() : 0; }
    void SetInstanceIDFromTransfer(int32_t id, bool onLoadingThread)
    {
        Object* o = FindObjectByInstanceID(id, onLoadingThread);
        m_Object = (o && IsObjectDerivedFrom(o, T::kClassID)) ? static_cast<T*>(o) : nullptr;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    operator T*() const { return m_Object; }

private:
    T* m_Object = nullptr;
};
