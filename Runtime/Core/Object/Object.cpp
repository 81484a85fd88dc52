/*
 * Implements the base object: the flags word starts from the memory label, scripting wrappers go
 * through script-runtime hooks, and event callbacks form a singly linked list from the pool
 * allocator.
 */
#include "Core/Object/Object.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Object/ClassRegistry.h"

Object::Object(MemoryLabel label, CreationMode)
{
    // Bits 12-20 start cleared; the class-ID bits are filled at registration.
    m_Flags = uint32_t(label) & kMemoryLabelMask;
}

Object::~Object() = default;

void Object::SetHideFlags(uint32_t flags)
{
    // Only the argument's low six bits are kept, in bits 14-19, so 0x41 stores the same hide flags
    // as 0x01.
    m_Flags = (m_Flags & ~(0x3Fu << kHideFlagsShift)) | ((flags & 0x3Fu) << kHideFlagsShift);
}

void Object::SetScriptingObject(void* wrapper)
{
    ScriptingObjectHooks& hooks = GetScriptingObjectHooks();
    if (wrapper)
    {
        m_ScriptingHandle = hooks.acquireHandle ? hooks.acquireHandle(wrapper) : 0;
        m_ScriptingObject = wrapper;
        return;
    }
    // Releasing tells the wrapper its native pointer is gone before its handle is freed, and both
    // fields are reset even when no hook is installed.
    if (m_ScriptingObject && hooks.clearNativePointer)
        hooks.clearNativePointer(m_ScriptingObject);
    if (m_ScriptingHandle && hooks.freeHandle)
        hooks.freeHandle(m_ScriptingHandle);
    m_ScriptingHandle = 0;
    m_ScriptingObject = nullptr;
}

void Object::EnsureClassRegistered()
{
    RegisterClassFromTable(kClassID, int32_t(sizeof(Object)), nullptr);
}

const char* Object::GetClassName() const
{
    return ClassIDToNameCString(GetClassID());
}

ScriptingObjectHooks& GetScriptingObjectHooks()
{
    static ScriptingObjectHooks hooks;
    return hooks;
}

void AddEvent(Object* object, ObjectEventCallback callback, void* userData)
{
    // Entries are prepended, so the most recently added callback runs first in InvokeEvent.
    auto* entry = static_cast<ObjectEventEntry*>(
        AllocateMemory(sizeof(ObjectEventEntry), alignof(ObjectEventEntry), kMemPoolAlloc, 0, __FILE__, __LINE__));
    entry->userData = userData;
    entry->callback = callback;
    entry->next = object->m_EventList;
    object->m_EventList = entry;
}

void RemoveEvent(Object* object, ObjectEventCallback callback, void* userData)
{
    // Walking a pointer to each link unlinks the head and inner entries alike; only the first
    // match is removed.
    for (ObjectEventEntry** link = &object->m_EventList; *link; link = &(*link)->next)
    {
        ObjectEventEntry* e = *link;
        if (e->callback == callback && e->userData == userData)
        {
            *link = e->next;
            FreeMemory(e, kMemPoolAlloc);
            return;
        }
    }
}

bool HasEvent(const Object* object, ObjectEventCallback callback, void* userData)
{
    for (const ObjectEventEntry* e = object->GetEventList(); e; e = e->next)
        if (e->callback == callback && e->userData == userData)
            return true;
    return false;
}

void InvokeEvent(Object* object, int32_t kind)
{
    // Entries that a callback adds go in front of the head already passed, so they are not called
    // in this pass.
    for (ObjectEventEntry* e = object->m_EventList; e;)
    {
        ObjectEventEntry* next = e->next; // a callback may remove its own entry
        e->callback(e->userData, object, kind);
        e = next;
    }
}
