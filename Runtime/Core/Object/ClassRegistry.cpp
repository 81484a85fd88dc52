/*
 * Keeps one process-wide registry: class info by ID, IDs by name, and lifecycle hooks indexed by
 * ID. InitializeAllClasses runs every register hook and registers the remaining class-table
 * entries. It then rebuilds the registered bit vector and gDerivationMatrix, whose bit i *
 * kClassIDCount + j is set when j is i or one of its bases. InitializeClasses,
 * PostInitializeClasses and CleanupClasses run the matching hooks in ascending ID order. The
 * object queries scan every entry of the object ID map.
 */
#include "Core/Object/ClassRegistry.h"
#include "Core/Log/Log.h"
#include "Core/Object/ObjectStore.h"
#include <algorithm>
#include <map>

uint32_t gDerivationMatrix[kDerivationMatrixWords];

namespace
{
struct ByteWiseLess
{
    bool operator()(const std::string& a, const std::string& b) const { return a.compare(b) < 0; }
};

struct ClassRegistryState
{
    std::map<int32_t, ClassInfo> byID;
    std::map<std::string, int32_t, ByteWiseLess> byName;
    std::vector<ClassLifecycleHooks> hooks;
    uint32_t registered[(kClassIDCount + 31) / 32] = {};
};

ClassRegistryState& Registry()
{
    // Never deleted, so registry calls made during static destruction still find it.
    static ClassRegistryState* state = new ClassRegistryState(); // lives until process exit
    return *state;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string AsciiLower(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

// which selects one hook member; entries run in ascending class ID and null hooks are skipped.
void RunHooks(ClassLifecycleHook ClassLifecycleHooks::*which)
{
    for (const ClassLifecycleHooks& h : Registry().hooks)
        if (h.*which)
            (h.*which)();
}
} // namespace

void RegisterClass(int32_t classID, int32_t baseClassID, const char* name, int32_t size, ObjectFactory factory,
                   bool isAbstract, bool scriptFlag)
{
    ClassRegistryState& r = Registry();
    // The first registration of an ID wins; later ones are ignored.
    if (r.byID.count(classID))
        return;
    ClassInfo info;
    auto base = r.byID.find(baseClassID);
    // std::map nodes never move, so this pointer survives later insertions. An unregistered base,
    // or one equal to the class itself, leaves base null, which keeps the base walk from looping.
    info.base = (base != r.byID.end() && baseClassID != classID) ? &base->second : nullptr;
    info.factory = factory;
    info.classID = classID;
    info.name = name;
    info.size = size;
    info.isAbstract = isAbstract;
    info.scriptFlag = scriptFlag;
    r.byID.emplace(classID, std::move(info));
    // A later class with the same name takes over the name lookup.
    r.byName[name] = classID;
}

void RegisterLifecycleHooks(int32_t classID, ClassLifecycleHook registerHook, ClassLifecycleHook initializeHook,
                            ClassLifecycleHook postInitializeHook, ClassLifecycleHook cleanupHook)
{
    if (classID < 0)
        return;
    ClassRegistryState& r = Registry();
    if (r.hooks.size() < size_t(classID) + 1)
        r.hooks.resize(size_t(classID) + 1);
    ClassLifecycleHooks& entry = r.hooks[size_t(classID)];
    // A duplicate is reported, but the new hooks still replace the old.
    if (entry.registerHook || entry.initializeHook || entry.postInitializeHook || entry.cleanupHook)
        ErrorString("ClassID: %d is already registered. ClassID's have to be unique", classID);
    entry = {registerHook, initializeHook, postInitializeHook, cleanupHook};
}

void RegisterClassFromTable(int32_t classID, int32_t size, ObjectFactory factory)
{
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    if (!entry)
    {
        ErrorString("Class ID %d is not in the class table and cannot be registered", classID);
        return;
    }
    // Bases are registered first, recursively, so RegisterClass can link them; such bases get size
    // 0 and no factory.
    if (entry->baseClassID >= 0 && !IsClassRegistered(entry->baseClassID))
        RegisterClassFromTable(entry->baseClassID, 0, nullptr);
    std::string name(entry->name);
    RegisterClass(classID, entry->baseClassID, name.c_str(), size, entry->isAbstract ? nullptr : factory,
                  entry->isAbstract, entry->scriptFlag);
}

void InitializeAllClasses()
{
    ClassRegistryState& r = Registry();
    // 1. Every class with a register hook, in ascending class-ID order (bases come first through them).
    for (size_t id = 0; id < r.hooks.size(); ++id)
        if (r.hooks[id].registerHook)
            r.hooks[id].registerHook();
    // Classes of the table whose behaviour is not built yet still register with their name and base,
    // so lookups by name and derivation tests answer for every class ID of the format.
    for (int i = 0; i < kClassTableCount; ++i)
        if (!r.byID.count(kClassTable[i].classID))
            RegisterClassFromTable(kClassTable[i].classID, 0, nullptr);

    // 2 and 3. The registered bit vector and the derivation matrix.
    std::fill(std::begin(r.registered), std::end(r.registered), 0u);
    std::fill(std::begin(gDerivationMatrix), std::end(gDerivationMatrix), 0u);
    // Only IDs 0 to kClassIDCount - 1 count. Each walk starts at i itself, so a class derives from
    // itself. With kClassIDCount 100, i = 5, j = 2 sets bit 502: word 15, bit 22.
    for (int32_t i = 0; i < kClassIDCount; ++i)
    {
        auto derived = r.byID.find(i);
        if (derived == r.byID.end())
            continue;
        r.registered[i >> 5] |= 1u << (i & 31);
        for (int32_t j = 0; j < kClassIDCount; ++j)
        {
            auto base = r.byID.find(j);
            if (base == r.byID.end())
                continue;
            for (const ClassInfo* c = &derived->second; c; c = c->base)
            {
                if (c == &base->second)
                {
                    uint32_t bit = uint32_t(i) * kClassIDCount + uint32_t(j);
                    gDerivationMatrix[bit >> 5] |= 1u << (bit & 31);
                    break;
                }
            }
        }
    }
}

void InitializeClasses()
{
    RunHooks(&ClassLifecycleHooks::initializeHook);
}

void PostInitializeClasses()
{
    RunHooks(&ClassLifecycleHooks::postInitializeHook);
}

void CleanupClasses()
{
    RunHooks(&ClassLifecycleHooks::cleanupHook);
    // With the hooks released, later hook runs do nothing until hooks are registered again.
    Registry().hooks.clear();
    Registry().hooks.shrink_to_fit();
}

void ClearClassRegistry()
{
    ClassRegistryState& r = Registry();
    r.byID.clear();
    r.byName.clear();
    r.hooks.clear();
    std::fill(std::begin(r.registered), std::end(r.registered), 0u);
    std::fill(std::begin(gDerivationMatrix), std::end(gDerivationMatrix), 0u);
}

const ClassInfo* GetClassInfo(int32_t classID)
{
    ClassRegistryState& r = Registry();
    auto it = r.byID.find(classID);
    return it == r.byID.end() ? nullptr : &it->second;
}

bool IsClassRegistered(int32_t classID)
{
    return GetClassInfo(classID) != nullptr;
}

std::string ClassIDToName(int32_t classID)
{
    return ClassIDToNameCString(classID);
}

const char* ClassIDToNameCString(int32_t classID)
{
    const ClassInfo* info = GetClassInfo(classID);
    // The pointer refers to the registry's own copy and stays valid until the registry is cleared.
    return info ? info->name.c_str() : "";
}

int32_t NameToClassID(const std::string& name)
{
    ClassRegistryState& r = Registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? -1 : it->second;
}

int32_t NameToClassIDIgnoreCase(const std::string& name)
{
    std::string query = AsciiLower(name);
    // Linear scan with ASCII-only lowering; among names differing only by case, the first in
    // byName order wins.
    for (const auto& [registered, id] : Registry().byName)
        if (AsciiLower(registered) == query)
            return id;
    return -1;
}

int32_t GetBaseClassID(int32_t classID)
{
    const ClassInfo* info = GetClassInfo(classID);
    // Returns 0 both for unknown classes and for classes without a base.
    return info && info->base ? info->base->classID : 0;
}

bool GetScriptFlag(int32_t classID)
{
    const ClassInfo* info = GetClassInfo(classID);
    return info && info->scriptFlag;
}

void FindDerivedClassIDs(int32_t baseID, std::vector<int32_t>& out, bool onlyNonAbstract)
{
    // Appends to out without clearing it, in ascending class ID.
    for (const auto& [id, info] : Registry().byID)
        if (IsClassDerivedFrom(id, baseID) && !(onlyNonAbstract && info.isAbstract))
            out.push_back(id);
}

bool IsAnyLiveObjectDerivedFrom(int32_t baseID)
{
    bool found = false;
    GetObjectIDMap().ForEach([&](int32_t, Object* o) {
        // ForEach has no early exit; after a match the remaining entries are only skipped.
        if (!found && o && IsObjectDerivedFrom(o, baseID))
            found = true;
    });
    return found;
}

void FindObjectsOfClass(int32_t baseID, std::vector<Object*>& outObjects, bool sortByInstanceID)
{
    size_t first = outObjects.size();
    GetObjectIDMap().ForEach([&](int32_t, Object* o) {
        if (o && IsObjectDerivedFrom(o, baseID))
            outObjects.push_back(o);
    });
    // Only the newly appended range is sorted; earlier contents keep their place.
    if (sortByInstanceID)
        std::sort(outObjects.begin() + ptrdiff_t(first), outObjects.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindObjectsOfClass(int32_t baseID, std::vector<int32_t>& outIDs, bool sortByInstanceID)
{
    std::vector<Object*> objects;
    // Converting after the pointer search keeps the instance-ID order; IDs are appended to outIDs.
    FindObjectsOfClass(baseID, objects, sortByInstanceID);
    for (Object* o : objects)
        outIDs.push_back(o->GetInstanceID());
}
