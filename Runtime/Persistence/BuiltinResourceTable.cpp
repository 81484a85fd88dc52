/*
 * Maps (name, class ID) pairs of the engine's fixed built-in rows to instance IDs in the built-in
 * resource file. Fill turns each row into an entry carrying the ID the persistence registry gives
 * its path ID, sorts the entries by name and then class, and marks the table filled. Find
 * binary-searches that order. GetResource resolves an entry to a live object of a matching class
 * and logs an error otherwise, while GetResourceInstanceID only reports the ID. The free functions
 * forward to one function-local static table.
 */
#include "Persistence/BuiltinResourceTable.h"

#include "Core/Log/Log.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/PersistenceRegistry.h"

#include <algorithm>
#include <array>

namespace
{
// Class IDs used to tag the rows below.
constexpr int32_t kShader = 48;
constexpr int32_t kTexture2D = 28;
constexpr int32_t kMaterial = 21;
constexpr int32_t kFont = 128;
constexpr int32_t kMesh = 43;
constexpr int32_t kMonoBehaviour = 114;
constexpr int32_t kMonoScript = 115;

// Each row is name, class ID and path ID in the built-in file; a name may repeat under different
// classes (Arial.ttf has texture, material and font rows), so every lookup keys on both.
constexpr BuiltinResourceRow kRows[] = {
    {"Internal-ErrorShader.shader", kShader, 17},
    {"Camera-DepthNormalTexture.shader", kShader, 62},
    {"Internal-PrePassCollectShadows.shader", kShader, 64},
    {"Internal-CombineDepthNormals.shader", kShader, 65},
    {"Internal-BlitCopy.shader", kShader, 66},
    {"Internal-Clear.shader", kShader, 68},
    {"Internal-Colored.shader", kShader, 69},
    {"Internal-Flare.shader", kShader, 102},
    {"Internal-Halo.shader", kShader, 105},
    {"Internal-GUITextureClip.shader", kShader, 9000},
    {"Internal-GUITextureClipText.shader", kShader, 9001},
    {"Internal-GUITexture.shader", kShader, 9002},
    {"Internal-GUITextureBlit.shader", kShader, 9003},
    {"Font.shader", kShader, 10101},
    {"Sprites-Default.shader", kShader, 10753},

    {"Soft.psd", kTexture2D, 10001},
    {"Arial.ttf", kTexture2D, 10103},
    {"EscToExit_back.png", kTexture2D, 10401},
    {"EscToExit_text.png", kTexture2D, 10402},
    {"WarningSign.psd", kTexture2D, 10411},
    {"GameSkin/box.png", kTexture2D, 11001},
    {"GameSkin/button active.png", kTexture2D, 11002},
    {"GameSkin/button hover.png", kTexture2D, 11003},
    {"GameSkin/button on hover.png", kTexture2D, 11004},
    {"GameSkin/button on.png", kTexture2D, 11005},
    {"GameSkin/button.png", kTexture2D, 11006},
    {"GameSkin/horizontal scrollbar thumb.png", kTexture2D, 11007},
    {"GameSkin/horizontal scrollbar.png", kTexture2D, 11008},
    {"GameSkin/horizontalslider.png", kTexture2D, 11009},
    {"GameSkin/slider thumb active.png", kTexture2D, 11010},
    {"GameSkin/slider thumb.png", kTexture2D, 11011},
    {"GameSkin/slidert humb hover.png", kTexture2D, 11012},
    {"GameSkin/toggle active.png", kTexture2D, 11013},
    {"GameSkin/toggle hover.png", kTexture2D, 11014},
    {"GameSkin/toggle on hover.png", kTexture2D, 11015},
    {"GameSkin/toggle on.png", kTexture2D, 11016},
    {"GameSkin/toggle on active.png", kTexture2D, 11017},
    {"GameSkin/toggle.png", kTexture2D, 11018},
    {"GameSkin/vertical scrollbar thumb.png", kTexture2D, 11019},
    {"GameSkin/vertical scrollbar.png", kTexture2D, 11020},
    {"GameSkin/verticalslider.png", kTexture2D, 11021},
    {"GameSkin/window on.png", kTexture2D, 11022},
    {"GameSkin/window.png", kTexture2D, 11023},
    {"GameSkin/textfield.png", kTexture2D, 11024},
    {"GameSkin/textfield on.png", kTexture2D, 11025},
    {"GameSkin/textfield hover.png", kTexture2D, 11026},

    {"Arial.ttf", kMaterial, 10100},
    {"Sprites-Default.mat", kMaterial, 10754},

    {"Arial.ttf", kFont, 10102},

    {"Sphere.fbx", kMesh, 10200},
    {"Cube.fbx", kMesh, 10202},
    {"Cylinder.fbx", kMesh, 10203},
    {"Plane.fbx", kMesh, 10204},
    {"Capsule.fbx", kMesh, 10205},
    {"New-Cylinder.fbx", kMesh, 10206},
    {"New-Sphere.fbx", kMesh, 10207},
    {"New-Capsule.fbx", kMesh, 10208},
    {"New-Plane.fbx", kMesh, 10209},
    {"Quad.fbx", kMesh, 10210},
    {"icosphere.fbx", kMesh, 10211},
    {"icosahedron.fbx", kMesh, 10212},
    {"pyramid.fbx", kMesh, 10213},

    {"GameSkin/GameSkin.guiskin", kMonoBehaviour, 11000},

    {"DeveloperConsole", kMonoScript, 11998},
    {"UserAuthorizationDialog", kMonoScript, 11999},
    {"GUISkin", kMonoScript, 12001},
};

// Names some engine code asks for before graphics start; they answer null without an error until then.
constexpr std::array<const char*, 6> kEarlyNames = {"Internal-Halo.shader", "Internal-GUITexture.shader",
                                                    "Soft.psd",             "UI/UI-Default.shader",
                                                    "UI/UI-DefaultFont.shader", "Normal-Diffuse.shader"};

// Linear search over the six names; GetResource reaches it only while the table is not filled.
bool IsEarlyName(const std::string& name)
{
    return std::find(kEarlyNames.begin(), kEarlyNames.end(), name) != kEarlyNames.end();
}

// Orders by name, then by class ID when names are equal, e.g. Arial.ttf 21 before 28 before 128;
// Fill's sort and Find's lower_bound must use the same order or the binary search misses entries.
bool EntryLess(const BuiltinResourceTable::Entry& a, const BuiltinResourceTable::Entry& b)
{
    int order = a.name.compare(b.name);
    return order != 0 ? order < 0 : a.classID < b.classID;
}
} // namespace

// The span covers the static array, so it stays valid for the program's lifetime.
std::span<const BuiltinResourceRow> GetBuiltinResourceRows()
{
    return kRows;
}

// Linear scan in table order; unlike Find, it works before Fill and needs no registry.
const BuiltinResourceRow* FindBuiltinResourceRow(const std::string& name, int32_t classID)
{
    for (const BuiltinResourceRow& row : kRows)
        if (row.classID == classID && name == row.name)
            return &row;
    return nullptr;
}

void BuiltinResourceTable::Fill()
{
    PersistenceRegistry& registry = GetPersistenceRegistry();
    // Clearing first makes a repeated Fill rebuild the entries instead of appending duplicates.
    m_Entries.clear();
    m_Entries.reserve(std::size(kRows));
    for (const BuiltinResourceRow& row : kRows)
        m_Entries.push_back({row.name, row.classID, row.pathID, registry.InstanceIDFor(kBuiltinResourcesFilePath, row.pathID)});
    // Sorting is required for Find's binary search.
    std::sort(m_Entries.begin(), m_Entries.end(), EntryLess);
    m_Filled = true;
}

void BuiltinResourceTable::DestroyResources()
{
    // Entries whose object is not found are skipped.
    for (const Entry& entry : m_Entries)
        if (Object* object = FindLoadedObject(entry.instanceID))
            DestroySingleObject(object);
    m_Entries.clear();
}

const BuiltinResourceTable::Entry* BuiltinResourceTable::Find(int32_t classID, const std::string& name) const
{
    // Only name and class take part in EntryLess, so the path and instance IDs of the key do not
    // matter.
    Entry key{name, classID, 0, 0};
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, EntryLess);
    // lower_bound gives the first entry not less than the key, so a match needs both fields equal;
    // e.g. ("Arial.ttf", 43) lands on the font row (128) and returns null.
    if (it == m_Entries.end() || it->name != name || it->classID != classID)
        return nullptr;
    return &*it;
}

Object* BuiltinResourceTable::GetResource(int32_t classID, const std::string& name) const
{
    // Until Fill has run, any name outside the early list returns null here without a message.
    if (!m_Filled && !IsEarlyName(name))
        return nullptr;
    const Entry* entry = Find(classID, name);
    // The class check rejects a found object whose class does not derive from the requested one.
    Object* object = entry ? FindObjectByInstanceID(entry->instanceID) : nullptr;
    if (object && IsObjectDerivedFrom(object, classID))
        return object;
    // Every failure past this point (no entry, no object, wrong class) logs this error and returns
    // null.
    ErrorString("The resource %s could not be loaded from the resource file!", name.c_str());
    return nullptr;
}

int32_t BuiltinResourceTable::GetResourceInstanceID(int32_t classID, const std::string& name) const
{
    // Reads only the table, so before Fill this always gives 0.
    const Entry* entry = Find(classID, name);
    return entry ? entry->instanceID : 0;
}

BuiltinResourceTable& GetBuiltinResourceTable()
{
    // Function-local static: created on first use, one table for the whole process.
    static BuiltinResourceTable table;
    return table;
}

void FillBuiltinResourceTable()
{
    GetBuiltinResourceTable().Fill();
}

void DestroyBuiltinResources()
{
    GetBuiltinResourceTable().DestroyResources();
}

Object* GetBuiltinResource(int32_t classID, const std::string& name)
{
    return GetBuiltinResourceTable().GetResource(classID, name);
}

int32_t GetBuiltinResourceInstanceID(int32_t classID, const std::string& name)
{
    return GetBuiltinResourceTable().GetResourceInstanceID(classID, name);
}
