#pragma once
// The base of every engine entity that can be saved, referenced or seen by scripts.
#include "Core/Memory/MemoryLabel.h"
#include "Core/Object/ClassTable.h"
#include <cstdint>
#include <string>

// The visitors of the transfer protocol. Each concrete class implements one field-walking routine and
// instantiates it once per visitor, so no visitor call goes through a virtual dispatch per field.
class BinaryWriteVisitor;
template <bool kSwapBytes> class BinaryReadVisitorT;
using BinaryReadVisitor = BinaryReadVisitorT<false>;
using SwappingBinaryReadVisitor = BinaryReadVisitorT<true>;
class PointerRemapVisitor;
class TypeTreeBuilder;
class ConvertingReadVisitor;

enum class CreationMode : int32_t
{
    Normal = 0,             // inserted into the instance-ID map under ObjectMapLock
    Deferred = 1,           // entered into the map later by the loading code
    MainThreadUnlocked = 2, // inserted without taking the lock
};

// Kinds of object events. Subsystems that own other kinds add them beside this one.
enum ObjectEventKind : int32_t
{
    kObjectEventDestroy = 2,
};

class Object;
using ObjectEventCallback = void (*)(void* userData, Object* object, int32_t eventKind);

struct ObjectEventEntry
{
    void* userData;
    ObjectEventEntry* next;
    ObjectEventCallback callback;
};

class Object
{
public:
    static constexpr int32_t kClassID = 0;
    static const char* GetClassStringStatic() { return "Object"; }
    static void EnsureClassRegistered();

    explicit Object(MemoryLabel label, CreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual void CleanupBeforeDestroy() {}
    virtual void AwakeAfterLoad(int32_t loadMode) {}
    virtual void PrepareLoadedData() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetForNewInstance() {}
    virtual std::string GetName() const { return std::string(); }
    virtual void SetName(const char* name) {}
    virtual bool IsReferenceScanExempt() const { return false; }
    virtual void SetHideFlags(uint32_t flags);
    virtual int32_t GetRuntimeMemorySize() const { return 0; }
    virtual int32_t GetClassIDVirtual() const { return 0; }
    virtual void SetScriptingObject(void* wrapper);
    virtual bool IsScriptBehaviour() const { return false; }
    virtual void VirtualTransfer(BinaryWriteVisitor& transfer) {}
    virtual void VirtualTransfer(BinaryReadVisitor& transfer) {}
    virtual void VirtualTransfer(PointerRemapVisitor& transfer) {}
    virtual void VirtualTransfer(TypeTreeBuilder& transfer) {}
    virtual void VirtualTransfer(SwappingBinaryReadVisitor& transfer) {}
    virtual void VirtualTransfer(ConvertingReadVisitor& transfer) {}
    virtual void UnusedHook() {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id) { m_InstanceID = id; }

    // Packed flags word: bits 0-11 memory label, 12-13 unused, 14-19 hide flags, 20 persistent,
    // 21-31 class ID of the concrete class (cached at registration).
    uint32_t GetFlagsWord() const { return m_Flags; }
    MemoryLabel GetMemoryLabel() const { return MemoryLabel(m_Flags & kMemoryLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & 0x3F; }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool value) { m_Flags = value ? (m_Flags | kPersistentBit) : (m_Flags & ~kPersistentBit); }
    int32_t GetClassID() const { return int32_t(m_Flags >> kClassIDShift); }
    void CacheClassID() { m_Flags = (m_Flags & ~kClassIDMask) | (uint32_t(GetClassIDVirtual()) << kClassIDShift); }

    // The class's registered name, from the cached class ID.
    const char* GetClassName() const;

    ObjectEventEntry* GetEventList() const { return m_EventList; }
    uint32_t GetScriptingHandle() const { return m_ScriptingHandle; }
    void* GetScriptingObject() const { return m_ScriptingObject; }

    static constexpr uint32_t kMemoryLabelMask = 0xFFF;
    static constexpr uint32_t kHideFlagsShift = 14;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kClassIDShift = 21;
    static constexpr uint32_t kClassIDMask = 0xFFE00000u;

private:
    friend void UnregisterObject(Object* object);
    friend void AddEvent(Object*, ObjectEventCallback, void*);
    friend void RemoveEvent(Object*, ObjectEventCallback, void*);
    friend void InvokeEvent(Object*, int32_t);

    int32_t m_InstanceID = 0;
    uint32_t m_Flags = 0;
    ObjectEventEntry* m_EventList = nullptr;
    uint32_t m_ScriptingHandle = 0;
    void* m_ScriptingObject = nullptr;
};

// The script runtime fills these so that objects can hold their managed wrappers without the core
// depending on it. Until it does, wrappers are stored without a GC handle.
struct ScriptingObjectHooks
{
    uint32_t (*acquireHandle)(void* wrapper) = nullptr;
    void (*freeHandle)(uint32_t handle) = nullptr;
    void (*clearNativePointer)(void* wrapper) = nullptr;
};
ScriptingObjectHooks& GetScriptingObjectHooks();

// Object events: AddEvent prepends, RemoveEvent removes the first match, InvokeEvent calls every entry
// from the head on with (userData, object, kind).
void AddEvent(Object* object, ObjectEventCallback callback, void* userData);
void RemoveEvent(Object* object, ObjectEventCallback callback, void* userData);
bool HasEvent(const Object* object, ObjectEventCallback callback, void* userData);
void InvokeEvent(Object* object, int32_t kind);
