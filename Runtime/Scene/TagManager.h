#pragma once
// The project's tags, layer names and sorting layers (the global manager of slot 2). This file holds the
// serialized fields and their field walk; the tag and layer lookups build on them.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <string>
#include <vector>

struct SortingLayerEntry
{
    PLORN_DECLARE_SERIALIZE_STRUCT(SortingLayerEntry)
    std::string name;
    uint32_t uniqueID = 0;
};

class TagManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(TagManager, 78, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(TagManager)
public:
    static constexpr int kLayerCount = 32;

    TagManager(MemoryLabel label, CreationMode mode);

    bool IsReferenceScanExempt() const override { return true; }

    const std::vector<std::string>& GetUserTags() const { return m_Tags; }
    const std::vector<std::string>& GetLayerNames() const { return m_Layers; }
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }

    std::vector<std::string> m_Tags;          // "tags": user tags, IDs 20000, 20001, ... in list order
    std::vector<std::string> m_Layers;        // "layers": 32 names, index = layer number, "" unnamed
    std::vector<SortingLayerEntry> m_SortingLayers;
};

// Enters TagManager's lifecycle hooks.
void RegisterTagManagerClass();

inline TagManager* GetTagManager()
{
    return static_cast<TagManager*>(GetGlobalManager(kTagManagerSlot));
}
