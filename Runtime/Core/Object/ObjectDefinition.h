/*
 * Gives each engine class its compile-time identity and a registration routine that registers its
 * base chain before itself, attaching a factory only to concrete classes. The factory built by
 * ProduceObject allocates and constructs; CreateObjectOfClass then assigns the instance ID and
 * enters the object into the map.
 */
#pragma once
// Declaring and registering an engine class.
//
//   class Transform : public Component {
//       PLORN_DECLARE_OBJECT(Transform, 4, Component)
//       ...
//   };
//   // Transform.cpp
//   PLORN_IMPLEMENT_OBJECT(Transform)
//
// The declaration checks the class ID, name and base against the class table at compile time.
#include "Core/Memory/MemoryManager.h"
#include "Core/Object/ClassRegistry.h"
#include <new>
#include <type_traits>

// Memory is taken under the caller's label with T's size and alignment, which DestroyLocked
// matches by freeing under the label kept in the flags word; a failed allocation yields null.
template <class T> Object* ProduceObject(MemoryLabel label, CreationMode mode)
{
    void* memory = AllocateMemory(sizeof(T), alignof(T), label, 0, __FILE__, __LINE__);
    if (!memory)
        return nullptr;
    return new (memory) T(label, mode);
}

// For Transform with ID 4 and base Component, the assertion requires the row for ID 4 to be named
// Transform with Component::kClassID as its base; an ID absent from the table also fails. The
// macro ends in private, so members written after it are private.
#define PLORN_DECLARE_OBJECT(ClassName, ClassIDValue, BaseName)                                                   \
public:                                                                                                            \
    using Super = BaseName;                                                                                        \
    static constexpr int32_t kClassID = ClassIDValue;                                                              \
    static_assert(ClassTableHas(ClassIDValue, #ClassName, BaseName::kClassID),                                     \
                  #ClassName " does not match its row of the class table");                                        \
    static const char* GetClassStringStatic() { return #ClassName; }                                               \
    int32_t GetClassIDVirtual() const override { return ClassIDValue; }                                           \
    static void EnsureClassRegistered();                                                                           \
                                                                                                                   \
private:

// Returns at once when already registered; otherwise recursion through Super reaches Object, so
// every base is registered before the class itself, and abstract classes get no factory, so
// CreateObjectOfClass returns null for them.
#define PLORN_IMPLEMENT_OBJECT(ClassName)                                                                          \
    void ClassName::EnsureClassRegistered()                                                                        \
    {                                                                                                              \
        if (IsClassRegistered(ClassName::kClassID))                                                                \
            return;                                                                                                \
        ClassName::Super::EnsureClassRegistered();                                                                 \
        ObjectFactory factory = nullptr;                                                                           \
        if constexpr (!std::is_abstract_v<ClassName>)                                                              \
            factory = &ProduceObject<ClassName>;                                                                   \
        RegisterClassFromTable(ClassName::kClassID, int32_t(sizeof(ClassName)), factory);                          \
    }
