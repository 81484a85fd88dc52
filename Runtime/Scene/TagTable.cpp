/*
 * Maintains the engine-wide tag, layer and sorting-layer lookups. Rebuild clears everything,
 * re-enters the built-in tags and layers through the RegisterDefault methods, then adds the lists
 * read from the TagManager; the lookups only read what Rebuild filled. The constructor runs an
 * empty rebuild so the built-ins resolve before any TagManager is loaded.
 */
#include "Scene/TagTable.h"
#include "Core/Log/Log.h"
#include "Scene/TagManager.h"

namespace
{
void LogPlain(const std::string& text)
{
    LogMessageEntry(text.c_str(), 0, __FILE__, __LINE__, kLogModeLog, 0, 0, 0);
}
} // namespace

TagTable& GetTagTable()
{
    static TagTable table;
    return table;
}

TagTable::TagTable()
{
    Rebuild({}, {}, {});
}

void TagTable::RegisterDefaultTag(int32_t id, const std::string& name)
{
    // Both checks reject rather than overwrite, so a repeat keeps the first mapping.
    if (m_TagByName.count(name))
    {
        LogPlain("Default GameObject Tag: " + name + " already registered");
        return;
    }
    if (m_NameByTag.count(id))
    {
        LogPlain("Default GameObject Tag for name: " + name + " already registered");
        return;
    }
    m_TagByName[name] = id;
    m_NameByTag[id] = name;
}

void TagTable::RegisterDefaultLayer(int32_t index, const std::string& name)
{
    // Out-of-range indices are dropped without a log.
    if (index < 0 || index >= kLayerCount)
        return;
    for (const std::string& layer : m_Layers)
        if (layer == name)
        {
            LogPlain("Default GameObject BitMask: " + name + " already registered");
            return;
        }
    if (!m_Layers[index].empty())
    {
        LogPlain("Default GameObject BitMask for name: " + name + " already registered");
        return;
    }
    m_Layers[index] = name;
}

void TagTable::Rebuild(const TagManager& manager)
{
    Rebuild(manager.GetUserTags(), manager.GetLayerNames(), manager.GetSortingLayers());
}

void TagTable::Rebuild(const std::vector<std::string>& userTags, const std::vector<std::string>& layers,
                       const std::vector<SortingLayerEntry>& sortingLayers)
{
    m_TagByName.clear();
    m_NameByTag.clear();
    // m_Layers is a fixed array, so its slots are emptied instead of removed.
    for (std::string& layer : m_Layers)
        layer.clear();
    RegisterDefaultTag(0, "Untagged");
    RegisterDefaultTag(1, "Respawn");
    RegisterDefaultTag(2, "Finish");
    RegisterDefaultTag(3, "EditorOnly");
    RegisterDefaultTag(5, "MainCamera");
    RegisterDefaultTag(6, "Player");
    RegisterDefaultTag(7, "GameController");
    RegisterDefaultLayer(0, "Default");
    RegisterDefaultLayer(1, "TransparentFX");
    RegisterDefaultLayer(2, "Ignore Raycast");
    RegisterDefaultLayer(4, "Water");
    RegisterDefaultLayer(5, "UI");
    // A user tag that repeats a name keeps the name's earlier ID, but its own ID still maps back
    // to the name. Example: {"Enemy", "Player"} gives Enemy 20000, leaves Player at 6, and
    // TagToString(20001) is Player.
    for (size_t i = 0; i < userTags.size(); ++i)
    {
        const int32_t id = kFirstUserTag + int32_t(i);
        if (!m_TagByName.count(userTags[i]))
            m_TagByName[userTags[i]] = id;
        m_NameByTag[id] = userTags[i];
    }
    // User layers 8-31 come from the file; the built-in ones keep their names.
    for (size_t i = 8; i < layers.size() && i < size_t(kLayerCount); ++i)
        m_Layers[i] = layers[i];
    m_SortingLayers.clear();
    for (const SortingLayerEntry& e : sortingLayers)
        m_SortingLayers.push_back({e.name, e.uniqueID});
    // An empty list still gets Default with ID 0.
    if (m_SortingLayers.empty())
        m_SortingLayers.push_back({"Default", 0});
}

int32_t TagTable::StringToTag(const std::string& name) const
{
    auto it = m_TagByName.find(name);
    return it == m_TagByName.end() ? -1 : it->second;
}

std::string TagTable::TagToString(int32_t id) const
{
    auto it = m_NameByTag.find(id);
    return it == m_NameByTag.end() ? std::string() : it->second;
}

std::string TagTable::LayerToName(int32_t index) const
{
    // Negative indices log too.
    if (index < 0 || index >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return std::string();
    }
    return m_Layers[index];
}

int32_t TagTable::NameToLayer(const std::string& name) const
{
    // Without this, an empty name would match the first unnamed layer.
    if (name.empty())
        return -1;
    for (int32_t i = 0; i < kLayerCount; ++i)
        if (m_Layers[i] == name)
            return i;
    return -1;
}

std::string TagTable::GetSortingLayerName(uint32_t uniqueID) const
{
    // ID 0 answers Default without a search, whatever name the list gives it.
    if (uniqueID == 0)
        return "Default";
    for (const auto& [name, id] : m_SortingLayers)
        if (id == uniqueID)
            return name;
    return "<unknown layer>";
}
