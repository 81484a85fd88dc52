#pragma once
// The run-time lookups of tags, layers and sorting layers: tag name <-> tag ID with the built-in tags, the 32
// layer names with the built-in layers, and the sorting layers. Built from the TagManager's fields.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TagManager;
struct SortingLayerEntry;

class TagTable
{
public:
    static constexpr int32_t kFirstUserTag = 20000;
    static constexpr int kLayerCount = 32;

    TagTable();
    // Built-in tags and layers, then the user tags (IDs 20000, 20001, ... in list order) and the named
    // layers.
    void Rebuild(const TagManager& manager);
    void Rebuild(const std::vector<std::string>& userTags, const std::vector<std::string>& layers,
                 const std::vector<SortingLayerEntry>& sortingLayers);

    // Logs "Default GameObject Tag: ..." when the name is taken, "... for name: ..." when the ID is named.
    void RegisterDefaultTag(int32_t id, const std::string& name);
    void RegisterDefaultLayer(int32_t index, const std::string& name);

    int32_t StringToTag(const std::string& name) const; // -1 when unknown
    std::string TagToString(int32_t id) const;          // "" when unknown
    std::string LayerToName(int32_t index) const;       // logs "Layer index out of bounds" for 32 and above
    int32_t NameToLayer(const std::string& name) const; // -1 when no layer has the name
    std::string GetSortingLayerName(uint32_t uniqueID) const;

private:
    std::map<std::string, int32_t> m_TagByName;
    std::map<int32_t, std::string> m_NameByTag;
    std::string m_Layers[kLayerCount];
    std::vector<std::pair<std::string, uint32_t>> m_SortingLayers;
};

// The engine's table, rebuilt when the TagManager is loaded.
TagTable& GetTagTable();
