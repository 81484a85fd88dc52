/*
 * Fills the global manager slots from the data files through the persistence registry. Each
 * manager is looked up live first and loaded otherwise, and it is kept only when its class matches
 * the slot. Start-up loads the early slots and stops at the first failure. The full load adds the
 * preload list and the whole assets file, scene loading fills slots 23 to 26, and clean-up empties
 * the slots in reverse.
 */
#include "Player/Managers/GlobalManagerLoading.h"
#include "Core/Log/Log.h"
#include "Core/Managers/ManagerSlots.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/PersistenceRegistry.h"
#include "Persistence/PreloadData.h"
#include <algorithm>
#include <cctype>
#include <vector>

namespace
{
// This is the load order of the early slots, not a sorted list: slot 10 comes before slot 6.
constexpr int32_t kEarlyManagerSlots[] = {0, 1, 10, 6, 11, 19};
constexpr int32_t kLastGlobalSlot = 22;
constexpr int32_t kFirstSceneSlot = 23;
constexpr int32_t kSlotCount = 27;
constexpr int32_t kLowestPersistentIDAfterManagers = 10000;
constexpr int32_t kHighestRuntimeIDAfterManagers = -10000;

// The live object with this ID, or the object loaded from its file; null for non-positive IDs.
Object* FindOrLoad(int32_t instanceID)
{
    // A live object wins, so a manager already in memory is reused rather than loaded again; zero
    // and negative IDs have no file to load from.
    if (Object* live = FindLoadedObject(instanceID))
        return live;
    if (instanceID <= 0)
        return nullptr;
    return GetPersistenceRegistry().LoadObject(instanceID);
}

// Steps shared by the loaders: the object stored under local ID slot + 1, kept only when it is of the
// slot's class.
Object* LoadManagerForSlot(const std::string& managersPath, int32_t slot)
{
    int32_t classID = GetManagerSlotClassID(slot);
    // Managers are stored at local ID slot + 1, so slot 10 is local ID 11.
    int32_t instanceID = GetPersistenceRegistry().InstanceIDFor(managersPath, int64_t(slot) + 1);
    Object* object = FindOrLoad(instanceID);
    if (object && classID >= 0 && IsObjectDerivedFrom(object, classID))
        return object;
    return nullptr;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

std::string LoadEarlyGlobalManagers(const std::string& managersPath)
{
    for (int32_t slot : kEarlyManagerSlots)
    {
        // The slot is set even when the load failed, so a failing slot is left empty while the
        // slots loaded before it stay filled.
        Object* manager = LoadManagerForSlot(managersPath, slot);
        SetGlobalManager(slot, manager);
        if (!manager)
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or "
                                "built with mismatching\r\neditor and platform support versions.",
                                GetManagerSlotClassName(slot), slot);
    }
    return std::string();
}

std::string LoadAllGlobalManagers(const std::string& managersPath, const std::string& assetsPath, uint32_t slotMask)
{
    for (int32_t slot = 0; slot <= kLastGlobalSlot; ++slot)
    {
        // Bit s of slotMask selects slot s, and slots whose class ID is -1 are skipped.
        if (!(slotMask & (1u << slot)) || GetManagerSlotClassID(slot) == -1)
            continue;
        SetGlobalManager(slot, LoadManagerForSlot(managersPath, slot));
    }

    PersistenceRegistry& registry = GetPersistenceRegistry();
    Object* preloadObject = FindOrLoad(registry.InstanceIDFor(assetsPath, 1));
    if (!preloadObject || !IsObjectDerivedFrom(preloadObject, PreloadData::kClassID))
        return "PreloadData is missing. It should always be there.";
    auto* preload = static_cast<PreloadData*>(preloadObject);

    std::vector<int32_t> assets;
    assets.reserve(preload->m_Assets.size());
    for (const PPtr<Object>& asset : preload->m_Assets)
        assets.push_back(asset.GetInstanceID());
    registry.LoadObjects(assets);

    // A nonzero result from loading the rest of the file is reported as failure.
    if (registry.LoadFileCompletely(assetsPath))
        return "PlayerInitEngineGraphics: Loading game manager assets failed";

    registry.RaiseHighestInstanceID(kLowestPersistentIDAfterManagers);
    LowerRuntimeInstanceIDCounter(kHighestRuntimeIDAfterManagers);
    return std::string();
}

void LoadSceneManagers(const SceneManagerIDs& sceneManagers)
{
    for (size_t i = 0; i < sceneManagers.size(); ++i)
    {
        if (sceneManagers[i] == 0)
            continue;
        // Index i goes to slot 23 + i (index 2 is slot 25); an ID that can't be found or loaded
        // leaves the slot as it was.
        if (Object* manager = FindOrLoad(sceneManagers[i]))
            SetGlobalManager(kFirstSceneSlot + int32_t(i), manager);
    }
}

void CleanupGlobalManagers()
{
    PersistenceRegistry* registry = GetPersistenceRegistryPtr();
    // The loop walks down from the last slot and stops before slot 0, which stays filled; with no
    // registry the managers are still destroyed.
    for (int32_t slot = kSlotCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetGlobalManager(slot);
        if (!manager)
            continue;
        if (registry)
            registry->MakeObjectUnpersistent(manager->GetInstanceID(), PersistenceRegistry::kForget);
        DestroySingleObject(manager);
        SetGlobalManager(slot, nullptr);
    }
}

void RegisterBuiltinResourceFiles(const std::string& dataFolder)
{
    PersistenceRegistry& registry = GetPersistenceRegistry();
    registry.SetPathRemap("library/plorn default resources", dataFolder + "/Resources/plorn default resources");
    registry.SetPathRemap(LowerAscii("Resources/plorn_builtin_extra"), "Resources/plorn_builtin_extra");
}
