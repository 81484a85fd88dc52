#pragma once
// Every native class registers once at start-up with its persistent class ID, name, base, factory and
// flags. The registry answers which class has an ID or a name, and whether one class derives from another
// with one bit lookup in the derivation matrix.
#include "Core/Memory/MemoryLabel.h"
#include "Core/Object/Object.h"
#include <cstdint>
#include <string>
#include <vector>

using ObjectFactory = Object* (*)(MemoryLabel label, CreationMode mode);
using ClassLifecycleHook = void (*)();

struct ClassInfo
{
    const ClassInfo* base = nullptr; // null only for Object
    ObjectFactory factory = nullptr; // null for abstract classes
    int32_t classID = 0;
    std::string name;
    int32_t size = 0;
    bool isAbstract = false;
    bool scriptFlag = false;
};

struct ClassLifecycleHooks
{
    ClassLifecycleHook registerHook = nullptr;
    ClassLifecycleHook initializeHook = nullptr;
    ClassLifecycleHook postInitializeHook = nullptr;
    ClassLifecycleHook cleanupHook = nullptr;
};

constexpr int32_t kClassIDCount = 327;
constexpr int32_t kDerivationMatrixWords = (kClassIDCount * kClassIDCount + 31) / 32; // 3,342

// The matrix is read without locks by every type test; it is written only during start-up and clean-up.
extern uint32_t gDerivationMatrix[kDerivationMatrixWords];

void RegisterClass(int32_t classID, int32_t baseClassID, const char* name, int32_t size, ObjectFactory factory,
                   bool isAbstract, bool scriptFlag);
void RegisterLifecycleHooks(int32_t classID, ClassLifecycleHook registerHook, ClassLifecycleHook initializeHook,
                            ClassLifecycleHook postInitializeHook, ClassLifecycleHook cleanupHook);

// Registers a class of the class table with the table's name, base and flags (its base chain first).
// Classes whose behaviour is not built register this way without a factory and cannot be created.
void RegisterClassFromTable(int32_t classID, int32_t size, ObjectFactory factory);

void InitializeAllClasses();
void InitializeClasses();
void PostInitializeClasses();
void CleanupClasses();

inline bool IsClassDerivedFromUnchecked(uint32_t derivedID, uint32_t baseID)
{
    uint32_t bit = derivedID * uint32_t(kClassIDCount) + baseID;
    return (gDerivationMatrix[bit >> 5] >> (bit & 31)) & 1u;
}

inline bool IsClassDerivedFrom(int32_t derivedID, int32_t baseID)
{
    if (uint32_t(derivedID) >= uint32_t(kClassIDCount) || uint32_t(baseID) >= uint32_t(kClassIDCount))
        return false;
    return IsClassDerivedFromUnchecked(uint32_t(derivedID), uint32_t(baseID));
}

// One load of the flags word and one bit test: no virtual call, no walk of the base chain.
inline bool IsObjectDerivedFrom(const Object* object, int32_t baseID)
{
    return IsClassDerivedFrom(object->GetClassID(), baseID);
}

const ClassInfo* GetClassInfo(int32_t classID);
bool IsClassRegistered(int32_t classID);
std::string ClassIDToName(int32_t classID);
const char* ClassIDToNameCString(int32_t classID); // "" when unregistered
int32_t NameToClassID(const std::string& name);
int32_t NameToClassIDIgnoreCase(const std::string& name);
int32_t GetBaseClassID(int32_t classID);
bool GetScriptFlag(int32_t classID);

// Appends in ascending class-ID order every registered class derived from the base (the base included).
void FindDerivedClassIDs(int32_t baseID, std::vector<int32_t>& out, bool onlyNonAbstract);
bool IsAnyLiveObjectDerivedFrom(int32_t baseID);
void FindObjectsOfClass(int32_t baseID, std::vector<int32_t>& outIDs, bool sortByInstanceID);
void FindObjectsOfClass(int32_t baseID, std::vector<Object*>& outObjects, bool sortByInstanceID);

// Forgets every class and hook; used when the engine is torn down and by tests.
void ClearClassRegistry();
