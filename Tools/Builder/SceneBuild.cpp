/*
 * Builds one scene file into the bytes of a level file and of a shared assets file.
 * SceneBuilder::Build runs its stages in a fixed order: read and shape-check the JSON game
 * objects, create each object with a path ID, resolve parent paths, link components and
 * transforms, assign fields, then write. The stages share m_GameObjects and m_ByPath; reference
 * lookups read both the path index and the linked component lists, so field assignment must come
 * after the linking. BuildScene checks and loads the scene file, runs the builder, and writes a
 * separate assets file holding one PreloadData at path ID 1.
 */
#include "SceneBuild.h"
#include "BuiltObjects.h"
#include "JsonFile.h"
#include "ProjectReferences.h"
#include "Core/Object/ClassRegistry.h"
#include "Math/Quaternionf.h"
#include "Persistence/PreloadData.h"
#include "Scene/Behaviour.h"
#include "Scene/GameObject.h"
#include "Scene/TagTable.h"
#include "Scene/Transform.h"
#include <sys/stat.h>
#include <map>

namespace
{
// One entry of a game object's "components" array. json points into the loaded scene document,
// which must outlive the builder; component is filled in by CreateObjects.
struct SceneComponent
{
    const rapidjson::Value* json;
    std::string where;
    Component* component = nullptr;
};

// The parsed form of one "gameObjects" entry. name stays "GameObject" when the JSON has none,
// parent points to the JSON string or is null for a root, parentIndex stays -1 for a root, and
// fullPath is filled in by ResolveParents.
struct SceneGameObject
{
    const rapidjson::Value* json;
    std::string where;
    std::string name = "GameObject";
    const rapidjson::Value* parent = nullptr;
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    std::vector<SceneComponent> components;
    int parentIndex = -1;
    std::string fullPath;
};

// Like the reference version, but it points error.where at the offending member and lists the
// allowed keys. For {"name", "tag"} the message ends "(known: name, tag)".
bool OnlyKeys(const rapidjson::Value& value, const std::string& where, std::initializer_list<const char*> keys,
              BuildError& error)
{
    for (auto& member : value.GetObject())
    {
        bool known = false;
        for (const char* key : keys)
            known = known || member.name == key;
        if (!known)
        {
            std::string list;
            for (const char* key : keys)
                list += std::string(list.empty() ? "" : ", ") + key;
            error.where = JsonPathMember(where, member.name.GetString());
            error.reason = std::string("unknown key \"") + member.name.GetString() + "\" (known: " + list + ")";
            return false;
        }
    }
    return true;
}

// A member that must have the given kind when present.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* key, rapidjson::Type kind,
                               const char* kindName, const std::string& where, BuildError& error, bool& ok)
{
    // An absent member yields null and leaves ok as it was.
    auto member = object.FindMember(key);
    if (member == object.MemberEnd())
        return nullptr;
    // rapidjson gives true and false separate types, so kTrueType is used here to ask for either
    // boolean.
    bool matches = member->value.GetType() == kind ||
                   (kind == rapidjson::kTrueType && member->value.IsBool());
    if (!matches)
    {
        error.where = JsonPathMember(where, key);
        error.reason = std::string("expected ") + kindName + ", found " + JsonKindName(member->value);
        // The pointer is still returned and ok only goes false, so callers check several members
        // and then test ok once; each mismatch overwrites error, so the last one reported wins.
        ok = false;
    }
    return &member->value;
}

// Builds a single scene and is used in place: m_References holds a lambda that captures this, and
// the constructor keeps references to projectDir, scene, tags and locations, all of which must
// outlive it.
class SceneBuilder
{
public:
    SceneBuilder(const std::string& projectDir, const ProjectScene& scene, const TagTable& tags,
                 ObjectLocations& locations, std::string levelFileName)
        : m_ProjectDir(projectDir), m_Scene(scene), m_Tags(tags), m_Locations(locations),
          m_Objects(std::move(levelFileName)), m_References(projectDir, locations)
    {
        m_References.SetSceneLookup([this](const std::string& path, const rapidjson::Value* component,
                                           int32_t& instanceID, int32_t& classID, std::string& reason) {
            return Lookup(path, component, instanceID, classID, reason);
        });
    }

    bool Build(const rapidjson::Value& root, const SerializedFileWriterSettings& settings, std::vector<uint8_t>& level,
               BuildError& error)
    {
        // && stops at the first failing stage and leaves that stage's error.
        return ReadGameObjects(root, error) && CreateObjects(error) && ResolveParents(error) && LinkHierarchy() &&
               AssignAllFields(error) && WriteLevel(settings, level, error);
    }

private:
    // The root may hold only "gameObjects"; a missing list gives a scene with no game objects,
    // which still builds.
    bool ReadGameObjects(const rapidjson::Value& root, BuildError& error)
    {
        if (!root.IsObject())
            return Fail(error, "", std::string("expected an object, found ") + JsonKindName(root));
        if (!OnlyKeys(root, "", {"gameObjects"}, error))
            return false;
        auto list = root.FindMember("gameObjects");
        if (list == root.MemberEnd())
            return true;
        if (!list->value.IsArray())
            return Fail(error, "/gameObjects", std::string("expected an array, found ") + JsonKindName(list->value));
        for (rapidjson::SizeType i = 0; i < list->value.Size(); ++i)
        {
            const rapidjson::Value& json = list->value[i];
            SceneGameObject entry;
            entry.json = &json;
            entry.where = JsonPathIndex("/gameObjects", i);
            if (!json.IsObject())
                return Fail(error, entry.where, std::string("expected an object, found ") + JsonKindName(json));
            if (!OnlyKeys(json, entry.where, {"name", "tag", "layer", "active", "parent", "transform", "components"},
                          error))
                return false;
            bool ok = true;
            // Assigning with the length keeps the whole JSON string, even past an embedded NUL.
            if (const rapidjson::Value* name = Member(json, "name", rapidjson::kStringType, "a string", entry.where, error, ok))
                entry.name.assign(name->GetString(), name->GetStringLength());
            // tag, active and transform are only type-checked here; their values are read in
            // AssignGameObject and AssignTransform. "layer" takes a number or a name and is
            // checked there.
            Member(json, "tag", rapidjson::kStringType, "a string", entry.where, error, ok);
            Member(json, "active", rapidjson::kTrueType, "a boolean", entry.where, error, ok);
            entry.parent = Member(json, "parent", rapidjson::kStringType, "a string", entry.where, error, ok);
            Member(json, "transform", rapidjson::kObjectType, "an object", entry.where, error, ok);
            const rapidjson::Value* components =
                Member(json, "components", rapidjson::kArrayType, "an array", entry.where, error, ok);
            if (!ok)
                return false;
            // Entries are not checked yet; ComponentClass checks that each one is an object.
            if (components)
                for (rapidjson::SizeType c = 0; c < components->Size(); ++c)
                    entry.components.push_back(
                        {&(*components)[c], JsonPathIndex(JsonPathMember(entry.where, "components"), c)});
            m_GameObjects.push_back(std::move(entry));
        }
        return true;
    }

    bool CreateObjects(BuildError& error)
    {
        // Path IDs restart at 1 for each scene and follow file order: each game object, then its
        // transform, then its components. With two objects and one component on the first: 1 game
        // object, 2 transform, 3 component, 4 game object, 5 transform.
        int64_t pathID = 1;
        for (SceneGameObject& entry : m_GameObjects)
        {
            entry.gameObject = static_cast<GameObject*>(m_Objects.Create(GameObject::kClassID, pathID++, m_Locations));
            entry.transform = static_cast<Transform*>(m_Objects.Create(Transform::kClassID, pathID++, m_Locations));
            // Create returning null means the class cannot be built.
            if (!entry.gameObject || !entry.transform)
                return Fail(error, entry.where, "game objects cannot be created in this build");
            for (SceneComponent& component : entry.components)
            {
                int32_t classID = 0;
                if (!ComponentClass(component, classID, error))
                    return false;
                Object* object = m_Objects.Create(classID, pathID++, m_Locations);
                if (!object)
                    return Fail(error, JsonPathMember(component.where, "class"),
                                "the class \"" + ClassIDToName(classID) + "\" cannot be created in this build");
                component.component = static_cast<Component*>(object);
            }
        }
        return true;
    }

    bool ComponentClass(const SceneComponent& component, int32_t& classID, BuildError& error)
    {
        const rapidjson::Value& json = *component.json;
        if (!json.IsObject())
            return Fail(error, component.where, std::string("expected an object, found ") + JsonKindName(json));
        // "script" is checked before the key list, so any entry with a script gets this message
        // whatever else it holds.
        auto script = json.FindMember("script");
        if (script != json.MemberEnd())
        {
            std::string name = script->value.IsString() ? script->value.GetString() : "";
            return Fail(error, JsonPathMember(component.where, "script"),
                        "unknown script \"" + name + "\": this builder does not compile scripts yet");
        }
        if (!OnlyKeys(json, component.where, {"class", "enabled", "fields"}, error))
            return false;
        auto className = json.FindMember("class");
        if (className == json.MemberEnd())
            return Fail(error, component.where, "a component names its \"class\" (or \"script\")");
        std::string where = JsonPathMember(component.where, "class");
        if (!className->value.IsString())
            return Fail(error, where, std::string("expected a class name, found ") + JsonKindName(className->value));
        std::string name = className->value.GetString();
        classID = NameToClassID(name);
        if (classID < 0)
            return Fail(error, where, "unknown class \"" + name + "\"");
        if (!IsClassDerivedFrom(classID, Component::kClassID))
            return Fail(error, where, "the class \"" + name + "\" is not a component");
        // Refused because CreateObjects already gives each game object its own Transform.
        if (IsClassDerivedFrom(classID, Transform::kClassID))
            return Fail(error, where, "every game object has its Transform already; set it through \"transform\"");
        bool ok = true;
        Member(json, "enabled", rapidjson::kTrueType, "a boolean", component.where, error, ok);
        Member(json, "fields", rapidjson::kObjectType, "an object", component.where, error, ok);
        return ok;
    }

    // An object's path is its parent's path, "/", and its name; a parent is named by its path, so every path
    // follows from the scene text alone. A parent path that names no object is a cycle when the objects
    // named along it lead back to the object itself, and unknown otherwise.
    bool ResolveParents(BuildError& error)
    {
        // The path is built from the parent string as written, not from the parent's resolved
        // path, so every path is known before any parent is found: parent "World" and name "Enemy"
        // give "World/Enemy".
        for (SceneGameObject& entry : m_GameObjects)
            entry.fullPath = entry.parent ? std::string(entry.parent->GetString()) + "/" + entry.name : entry.name;
        // Duplicate paths keep all their indices, so a parent or reference that names one fails as
        // ambiguous rather than picking one.
        for (size_t i = 0; i < m_GameObjects.size(); ++i)
            m_ByPath[m_GameObjects[i].fullPath].push_back(i);
        for (size_t i = 0; i < m_GameObjects.size(); ++i)
        {
            SceneGameObject& entry = m_GameObjects[i];
            if (!entry.parent)
                continue;
            std::string parentPath = entry.parent->GetString();
            std::string where = JsonPathMember(entry.where, "parent");
            auto found = m_ByPath.find(parentPath);
            if (found == m_ByPath.end())
            {
                // Only searched once the lookup has failed. For A with parent "B" and B with
                // parent "A", the paths are "B/A" and "A/B", so neither "B" nor "A" is a path;
                // following last names goes from A to B and back to A, so this is a cycle. An
                // object X with parent "X" leads back to itself the same way.
                if (ParentNamesLeadBack(i))
                    return Fail(error, where, "parent cycle: \"" + entry.name + "\" is (through its parents) its own parent");
                return Fail(error, where, "unknown parent \"" + parentPath + "\": no game object of this scene has that path");
            }
            if (found->second.size() > 1)
                return Fail(error, where, "the parent \"" + parentPath + "\" is ambiguous: several game objects have that path");
            entry.parentIndex = int(found->second.front());
        }
        return true;
    }

    // "World/Enemy" gives "Enemy"; a path without "/" is returned whole.
    static std::string LastName(const std::string& path)
    {
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    // Whether following parents by their last name (any object of that name) from start reaches start again.
    bool ParentNamesLeadBack(size_t start) const
    {
        // The name index is rebuilt on each call, which only happens on the error path.
        std::map<std::string, std::vector<size_t>> byName;
        for (size_t i = 0; i < m_GameObjects.size(); ++i)
            byName[m_GameObjects[i].name].push_back(i);
        // seen stops the search on loops that do not pass through start; start itself is found by
        // the equality check, not through seen.
        std::vector<bool> seen(m_GameObjects.size(), false);
        std::vector<size_t> pending = {start};
        while (!pending.empty())
        {
            size_t current = pending.back();
            pending.pop_back();
            const SceneGameObject& entry = m_GameObjects[current];
            if (!entry.parent)
                continue;
            auto named = byName.find(LastName(entry.parent->GetString()));
            if (named == byName.end())
                continue;
            for (size_t next : named->second)
            {
                if (next == start)
                    return true;
                if (!seen[next])
                {
                    seen[next] = true;
                    pending.push_back(next);
                }
            }
        }
        return false;
    }

    // Each game object's component list starts with its transform, followed by its components in
    // file order. Children are appended to their parent's child list in scene order; a parent
    // later in the array works because every object exists after CreateObjects.
    bool LinkHierarchy()
    {
        for (SceneGameObject& entry : m_GameObjects)
        {
            auto& list = entry.gameObject->GetComponentListInternal();
            list.push_back({Transform::kClassID, ImmediatePtr<Component>(entry.transform)});
            entry.transform->SetGameObjectInternal(entry.gameObject);
            for (SceneComponent& component : entry.components)
            {
                list.push_back({component.component->GetClassID(), ImmediatePtr<Component>(component.component)});
                component.component->SetGameObjectInternal(entry.gameObject);
            }
            if (entry.parentIndex >= 0)
            {
                Transform* parent = m_GameObjects[size_t(entry.parentIndex)].transform;
                entry.transform->SetParentInternal(parent);
                parent->GetChildrenInternal().push_back(ImmediatePtr<Transform>(entry.transform));
            }
        }
        return true;
    }

    // The scene lookup for {"ref": ...}. It reads m_ByPath and the linked component lists, so it
    // is only correct after ResolveParents and LinkHierarchy.
    bool Lookup(const std::string& path, const rapidjson::Value* component, int32_t& instanceID, int32_t& classID,
                std::string& reason)
    {
        auto found = m_ByPath.find(path);
        if (found == m_ByPath.end())
        {
            reason = "unknown reference \"" + path + "\": no game object of this scene has that path";
            return false;
        }
        if (found->second.size() > 1)
        {
            reason = "the reference \"" + path + "\" is ambiguous: several game objects have that path";
            return false;
        }
        const SceneGameObject& target = m_GameObjects[found->second.front()];
        if (!component)
        {
            instanceID = target.gameObject->GetInstanceID();
            classID = GameObject::kClassID;
            return true;
        }
        // Resolve has already checked that the component value is a string.
        std::string className = component->GetString();
        int32_t wanted = NameToClassID(className);
        if (wanted < 0 || !IsClassDerivedFrom(wanted, Component::kClassID))
        {
            reason = "\"" + className + "\" is not a component class";
            return false;
        }
        // Returns the first component in list order whose class derives from the wanted one. The
        // transform comes first, so "Transform" or "Component" finds the transform.
        for (const auto& pair : target.gameObject->GetComponentList())
        {
            if (IsClassDerivedFrom(pair.first, wanted))
            {
                instanceID = pair.second->GetInstanceID();
                classID = pair.first;
                return true;
            }
        }
        reason = "unknown reference: \"" + path + "\" has no " + className + " component";
        return false;
    }

    bool AssignAllFields(BuildError& error)
    {
        // Every game object and transform is assigned before any component. Those two passes get
        // no reference resolver.
        for (SceneGameObject& entry : m_GameObjects)
            if (!AssignGameObject(entry, error) || !AssignTransform(entry, error))
                return false;
        for (SceneGameObject& entry : m_GameObjects)
        {
            for (SceneComponent& component : entry.components)
            {
                std::vector<FieldAssignment> fields;
                auto enabled = component.json->FindMember("enabled");
                if (enabled != component.json->MemberEnd())
                {
                    // Only classes derived from Behaviour take the enabled flag.
                    if (!IsClassDerivedFrom(component.component->GetClassID(), Behaviour::kClassID))
                        return Fail(error, JsonPathMember(component.where, "enabled"),
                                    "the class \"" + ClassIDToName(component.component->GetClassID()) +
                                        "\" has no enabled flag");
                    fields.push_back({"m_Enabled", &enabled->value, JsonPathMember(component.where, "enabled")});
                }
                auto values = component.json->FindMember("fields");
                if (values != component.json->MemberEnd())
                {
                    std::string base = JsonPathMember(component.where, "fields");
                    for (auto& field : values->value.GetObject())
                    {
                        std::string name = field.name.GetString();
                        std::string where = JsonPathMember(base, name);
                        // These two are rejected in "fields": m_GameObject is set by LinkHierarchy
                        // and m_Enabled comes from "enabled".
                        if (name == "m_GameObject" || name == "m_Enabled")
                            return Fail(error, where,
                                        "the field \"" + name + "\" is set by plorn-build (use \"enabled\" for the flag)");
                        fields.push_back({name, &field.value, where});
                    }
                }
                // Component fields may hold references, resolved through m_References and its
                // scene lookup.
                if (!AssignFields(*component.component, fields, &m_References, error))
                    return false;
            }
        }
        return true;
    }

    bool AssignGameObject(SceneGameObject& entry, BuildError& error)
    {
        // Built values live in m_Scratch so that the pointers stored in fields stay valid until
        // AssignFields reads them.
        auto& allocator = m_Scratch.Allocator();
        const rapidjson::Value& json = *entry.json;
        std::vector<FieldAssignment> fields;
        // m_Name is always assigned, as "GameObject" when the entry has no name.
        fields.push_back({"m_Name", m_Scratch.Keep(rapidjson::Value(entry.name.c_str(), allocator)),
                          JsonPathMember(entry.where, "name")});
        if (auto tag = json.FindMember("tag"); tag != json.MemberEnd())
        {
            // A negative ID means the tag table does not know the name.
            int32_t id = m_Tags.StringToTag(tag->value.GetString());
            if (id < 0)
                return Fail(error, JsonPathMember(entry.where, "tag"),
                            std::string("unknown tag \"") + tag->value.GetString() +
                                "\" (user tags are listed in project.json under managers/TagManager/tags)");
            fields.push_back({"m_Tag", m_Scratch.Keep(rapidjson::Value(id)), JsonPathMember(entry.where, "tag")});
        }
        if (auto layer = json.FindMember("layer"); layer != json.MemberEnd())
        {
            std::string where = JsonPathMember(entry.where, "layer");
            int32_t index = -1;
            // A layer is a name from the tag table or an integer index below kLayerCount; a JSON
            // number like 3.0 is not IsInt and falls to the error branch.
            if (layer->value.IsString())
            {
                index = m_Tags.NameToLayer(layer->value.GetString());
                if (index < 0)
                    return Fail(error, where, std::string("unknown layer \"") + layer->value.GetString() + "\"");
            }
            else if (layer->value.IsInt())
            {
                index = layer->value.GetInt();
                if (index < 0 || index >= TagTable::kLayerCount)
                    return Fail(error, where, "unknown layer " + std::to_string(index) + ": layers are 0 to 31");
            }
            else
                return Fail(error, where,
                            std::string("expected a layer number or name, found ") + JsonKindName(layer->value));
            fields.push_back({"m_Layer", m_Scratch.Keep(rapidjson::Value(index)), where});
        }
        if (auto active = json.FindMember("active"); active != json.MemberEnd())
            fields.push_back({"m_IsActive", &active->value, JsonPathMember(entry.where, "active")});
        return AssignFields(*entry.gameObject, fields, nullptr, error);
    }

    bool AssignTransform(SceneGameObject& entry, BuildError& error)
    {
        auto transform = entry.json->FindMember("transform");
        if (transform == entry.json->MemberEnd())
            return true;
        std::string where = JsonPathMember(entry.where, "transform");
        const rapidjson::Value& json = transform->value;
        if (!OnlyKeys(json, where, {"position", "rotation", "euler", "scale"}, error))
            return false;
        std::vector<FieldAssignment> fields;
        // Copies a transform key to its field under its JSON path when the key is present.
        auto add = [&](const char* key, const char* field) {
            if (auto member = json.FindMember(key); member != json.MemberEnd())
                fields.push_back({field, &member->value, JsonPathMember(where, key)});
        };
        add("position", "m_LocalPosition");
        add("rotation", "m_LocalRotation");
        add("scale", "m_LocalScale");
        if (auto euler = json.FindMember("euler"); euler != json.MemberEnd())
        {
            std::string eulerWhere = JsonPathMember(where, "euler");
            // Both keys would set m_LocalRotation, so only one is allowed.
            if (json.HasMember("rotation"))
                return Fail(error, eulerWhere, "give either \"rotation\" or \"euler\", not both");
            const rapidjson::Value& angles = euler->value;
            if (!angles.IsArray() || angles.Size() != 3 || !angles[0].IsNumber() || !angles[1].IsNumber() ||
                !angles[2].IsNumber())
                return Fail(error, eulerWhere, "expected three numbers (degrees about x, y and z)");
            // The Euler angles become a quaternion, stored as a JSON array of four doubles in x,
            // y, z, w order for m_LocalRotation.
            Quaternionf q = EulerDegreesToQuaternion(
                Vector3f(angles[0].GetFloat(), angles[1].GetFloat(), angles[2].GetFloat()));
            rapidjson::Value rotation(rapidjson::kArrayType);
            auto& allocator = m_Scratch.Allocator();
            for (float component : {q.x, q.y, q.z, q.w})
                rotation.PushBack(rapidjson::Value(double(component)), allocator);
            fields.push_back({"m_LocalRotation", m_Scratch.Keep(std::move(rotation)), eulerWhere});
        }
        return AssignFields(*entry.transform, fields, nullptr, error);
    }

    bool WriteLevel(const SerializedFileWriterSettings& settings, std::vector<uint8_t>& level, BuildError& error)
    {
        std::string reason;
        // The where stays empty; BuildScene sets the file to the scene path.
        if (!m_Objects.Write(settings, m_Locations, level, reason))
            return Fail(error, "", reason);
        return true;
    }

    bool Fail(BuildError& error, const std::string& where, const std::string& reason)
    {
        error.where = where;
        error.reason = reason;
        return false;
    }

    const std::string& m_ProjectDir;
    const ProjectScene& m_Scene;
    const TagTable& m_Tags;
    ObjectLocations& m_Locations;
    BuiltObjects m_Objects;
    ProjectReferences m_References;
    ScratchValues m_Scratch;
    std::vector<SceneGameObject> m_GameObjects;
    std::map<std::string, std::vector<size_t>> m_ByPath;
};
} // namespace

bool BuildScene(const std::string& projectDir, const ProjectScene& scene, int32_t buildIndex, const TagTable& tags,
                const SerializedFileWriterSettings& settings, ObjectLocations& locations, SceneOutput& output,
                BuildError& error)
{
    // Build index 2 gives "level2" and "sharedassets2.assets".
    output.levelFileName = "level" + std::to_string(buildIndex);
    output.assetsFileName = "sharedassets" + std::to_string(buildIndex) + ".assets";

    rapidjson::Document document;
    std::string path = projectDir + "/" + scene.path;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        // A missing scene file is reported against project.json at the scene's entry there.
        error = {kProjectFileName, scene.where, "missing file \"" + scene.path + "\""};
        return false;
    }
    if (!LoadJsonFile(path, scene.path, document, error))
        return false;

    SceneBuilder builder(projectDir, scene, tags, locations, output.levelFileName);
    if (!builder.Build(document, settings, output.levelFile, error))
    {
        // Builder stages set only where and reason; the file is the scene.
        error.file = scene.path;
        return false;
    }

    // A second object set for the assets file, sharing locations with the level; its only object
    // is PreloadData at path ID 1.
    BuiltObjects assets(output.assetsFileName);
    std::string reason;
    if (!assets.Create(PreloadData::kClassID, 1, locations) ||
        !assets.Write(settings, locations, output.assetsFile, reason))
    {
        // An empty reason means Create failed, since Write was not reached.
        error = {scene.path, "", reason.empty() ? "PreloadData cannot be created in this build" : reason};
        return false;
    }
    return true;
}
