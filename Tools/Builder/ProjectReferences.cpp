/*
 * Turns one JSON reference from a field value into an instance ID and class ID, or into a reason
 * it cannot. Resolve chooses the form by the first of "ref", "asset" and "builtin" it finds, and
 * each form refuses keys outside its own set. "ref" is handed to the scene lookup callback, so it
 * works only when one was set. An asset path is checked to stay inside the project and to name a
 * regular file, then refused with its extension in the reason. A built-in is matched by name and
 * class in the built-in resource table and registered as an outside location in the shared
 * ObjectLocations, which supplies the instance ID.
 */
#include "ProjectReferences.h"
#include "JsonFile.h"
#include "ProjectFile.h"
#include "Core/Object/ClassTable.h"
#include "Persistence/BuiltinResourceTable.h"
#include <sys/stat.h>

namespace
{
// Appended to most refusals so the message shows every accepted form.
const char* const kReferenceForms =
    "a reference is {\"ref\": PATH}, {\"ref\": PATH, \"component\": CLASS}, {\"asset\": FILE} or "
    "{\"builtin\": NAME, \"class\": CLASS}";

// The caller must pass an object, since GetObject is only valid on one; Resolve checks IsObject
// first. The reason names only the first unknown key found in member order.
bool OnlyKeys(const rapidjson::Value& value, std::initializer_list<const char*> keys, std::string& reason)
{
    for (auto& member : value.GetObject())
    {
        bool known = false;
        for (const char* key : keys)
            known = known || member.name == key;
        if (!known)
        {
            reason = std::string("unknown key \"") + member.name.GetString() + "\" in a reference; " + kReferenceForms;
            return false;
        }
    }
    return true;
}
} // namespace

bool ProjectReferences::Resolve(const rapidjson::Value& value, int32_t& instanceID, int32_t& classID,
                                std::string& reason)
{
    if (!value.IsObject())
    {
        reason = std::string("expected a reference, found ") + JsonKindName(value) + "; " + kReferenceForms;
        return false;
    }
    // The order of the checks below sets priority: {"ref": "A", "asset": "b.png"} takes the "ref"
    // branch and then fails there, because OnlyKeys does not allow "asset".
    auto ref = value.FindMember("ref");
    auto asset = value.FindMember("asset");
    auto builtin = value.FindMember("builtin");
    if (ref != value.MemberEnd())
    {
        if (!OnlyKeys(value, {"ref", "component"}, reason))
            return false;
        if (!ref->value.IsString())
        {
            reason = std::string("\"ref\" must be a string, found ") + JsonKindName(ref->value);
            return false;
        }
        auto component = value.FindMember("component");
        if (component != value.MemberEnd() && !component->value.IsString())
        {
            reason = std::string("\"component\" must be a class name, found ") + JsonKindName(component->value);
            return false;
        }
        // No lookup has been set, for example for the global managers, so game object references
        // cannot be resolved here.
        if (!m_SceneLookup)
        {
            reason = "only objects of a scene can refer to game objects";
            return false;
        }
        // A null component pointer asks for the game object itself rather than one of its
        // components.
        return m_SceneLookup(ref->value.GetString(), component == value.MemberEnd() ? nullptr : &component->value,
                             instanceID, classID, reason);
    }
    if (asset != value.MemberEnd())
    {
        if (!OnlyKeys(value, {"asset"}, reason))
            return false;
        if (!asset->value.IsString())
        {
            reason = std::string("\"asset\" must be a path, found ") + JsonKindName(asset->value);
            return false;
        }
        return ResolveAsset(asset->value.GetString(), reason);
    }
    if (builtin != value.MemberEnd())
    {
        if (!OnlyKeys(value, {"builtin", "class"}, reason))
            return false;
        return ResolveBuiltin(value, instanceID, classID, reason);
    }
    // Reached by an object with none of the three keys, the empty object {} included.
    reason = kReferenceForms;
    return false;
}

bool ProjectReferences::ResolveAsset(const std::string& path, std::string& reason)
{
    if (!IsSafeProjectPath(path))
    {
        reason = "unknown asset \"" + path + "\": not a relative path inside the project";
        return false;
    }
    struct stat info;
    // stat follows the path to its target, and S_ISREG refuses directories and other non-files.
    if (stat((m_ProjectDir + "/" + path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        reason = "unknown asset \"" + path + "\": missing file";
        return false;
    }
    // Finds the extension for the refusal below. For "assets/crate.png" the dot is at 12 and the
    // slash at 6, giving ".png". For "dir.v2/readme" the dot lies before the last slash, so the
    // kind is "(none)".
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    std::string kind = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "(none)" : path.substr(dot);
    reason = "the asset \"" + path + "\" is of a kind this builder cannot import yet (extension " + kind + ")";
    return false;
}

bool ProjectReferences::ResolveBuiltin(const rapidjson::Value& value, int32_t& instanceID, int32_t& classID,
                                       std::string& reason)
{
    // Resolve calls this only after finding "builtin", so operator[] finds the member.
    const rapidjson::Value& name = value["builtin"];
    auto className = value.FindMember("class");
    if (!name.IsString())
    {
        reason = std::string("\"builtin\" must be a resource name, found ") + JsonKindName(name);
        return false;
    }
    if (className == value.MemberEnd() || !className->value.IsString())
    {
        reason = "a built-in reference names the resource's \"class\" too, e.g. {\"builtin\": \"Cube.fbx\", \"class\": \"Mesh\"}";
        return false;
    }
    // Linear search of the class table by name that stops at the first match; wanted stays -1 for
    // an unknown class name, which then skips the row lookup.
    int32_t wanted = -1;
    for (int i = 0; i < kClassTableCount && wanted < 0; ++i)
        if (kClassTable[i].name == className->value.GetString())
            wanted = kClassTable[i].classID;
    const BuiltinResourceRow* row = wanted >= 0 ? FindBuiltinResourceRow(name.GetString(), wanted) : nullptr;
    if (!row)
    {
        reason = std::string("unknown built-in resource \"") + name.GetString() + "\" of class \"" +
                 className->value.GetString() + "\"";
        return false;
    }
    classID = row->classID;
    // The instance ID is whatever AddOutside gives for the location in the built-in resources file
    // at the row's path ID, so repeated references go through the same ObjectLocations.
    instanceID = m_Locations.AddOutside(ObjectLocation{kBuiltinResourcesFilePath, row->pathID, row->classID});
    return true;
}
