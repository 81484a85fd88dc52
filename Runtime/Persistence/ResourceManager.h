#pragma once
// The game's named resources (the global manager of slot 12): resource path -> objects, and for objects
// that need others loaded with them, their dependencies. Loading by path builds on these fields.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <map>
#include <string>
#include <vector>

// An ordered multimap is serialized like a map: a "map" of "pair" entries, equal keys side by side.
template <class K, class V, class C, class A> struct SerializeTraits<std::multimap<K, V, C, A>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(std::multimap<K, V, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, 0);
    }
};

struct ResourceManagerDependency
{
    PLORN_DECLARE_SERIALIZE_STRUCT(ResourceManager_Dependency)
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;
};

class ResourceManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(ResourceManager, 147, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(ResourceManager)
public:
    using Container = std::multimap<std::string, PPtr<Object>>;

    ResourceManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    bool IsReferenceScanExempt() const override { return true; }

    // Keys are lower-case paths with "/" separators; several entries may share one key.
    Container m_Container;
    // Ascending by the instance ID of m_Object (looked up by binary search).
    std::vector<ResourceManagerDependency> m_DependentAssets;
};

inline ResourceManager* GetResourceManager()
{
    return static_cast<ResourceManager*>(GetGlobalManager(kResourceManagerSlot));
}
