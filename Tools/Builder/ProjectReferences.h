#pragma once
// The reference forms of a project:
//   {"ref": "World/Enemy"}                           a game object of the same scene, by its path of names
//   {"ref": "World/Enemy", "component": "Rigidbody"}  the first component of that class on it
//   {"asset": "assets/crate.png"}                     an asset file of the project
//   {"builtin": "Cube.fbx", "class": "Mesh"}          a row of the built-in resource table
#include "FieldAssignment.h"
#include "ObjectLocations.h"
#include <functional>
#include <string>

class ProjectReferences : public ReferenceResolver
{
public:
    // Finds a game object of the scene by path, and optionally its component of a class.
    using SceneLookup = std::function<bool(const std::string& path, const rapidjson::Value* component,
                                           int32_t& instanceID, int32_t& classID, std::string& reason)>;

    ProjectReferences(std::string projectDir, ObjectLocations& locations)
        : m_ProjectDir(std::move(projectDir)), m_Locations(locations)
    {
    }

    // Without a lookup (the global managers) "ref" is refused.
    void SetSceneLookup(SceneLookup lookup) { m_SceneLookup = std::move(lookup); }

    bool Resolve(const rapidjson::Value& value, int32_t& instanceID, int32_t& classID, std::string& reason) override;

private:
    bool ResolveAsset(const std::string& path, std::string& reason);
    bool ResolveBuiltin(const rapidjson::Value& value, int32_t& instanceID, int32_t& classID, std::string& reason);

    std::string m_ProjectDir;
    ObjectLocations& m_Locations;
    SceneLookup m_SceneLookup;
};
