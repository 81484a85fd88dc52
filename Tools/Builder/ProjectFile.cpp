/*
 * Reads and checks project.json into a ProjectFile. ReadProjectFile rejects unknown top-level keys
 * and copies productName and companyName while keeping pointers to their JSON values. It requires
 * a non-empty array of distinct, safe scene paths and keeps a pointer to the "managers" object,
 * whose entries BuildGlobalManagers checks. Every kept pointer points into project.document, so
 * the pointers are only valid while that document lives unchanged.
 */
#include "ProjectFile.h"
#include "JsonFile.h"

// Accepts only "/"-separated relative paths whose every segment is non-empty and neither "." nor
// "..". So "a/b.json" passes, while "a//b", "a/", "./a" and "../a" fail.
bool IsSafeProjectPath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The <= leaves one more, empty, segment after a trailing "/", and that segment is rejected.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        start = end + 1;
    }
    return true;
}

namespace
{
bool ReadName(const rapidjson::Value& root, const char* key, std::string& out, const rapidjson::Value*& value,
              BuildError& error)
{
    auto member = root.FindMember(key);
    // A missing key is not an error, and out and value keep what they held.
    if (member == root.MemberEnd())
        return true;
    if (!member->value.IsString())
    {
        error = {kProjectFileName, JsonPathMember("", key),
                 std::string("expected a string, found ") + JsonKindName(member->value)};
        return false;
    }
    // Copies with the stored length, so a string containing an escaped NUL keeps its full length.
    out.assign(member->value.GetString(), member->value.GetStringLength());
    value = &member->value;
    return true;
}
} // namespace

bool ReadProjectFile(const std::string& projectDir, ProjectFile& project, BuildError& error)
{
    if (!LoadJsonFile(projectDir + "/" + kProjectFileName, kProjectFileName, project.document, error))
        return false;
    const rapidjson::Value& root = project.document;
    if (!root.IsObject())
    {
        error = {kProjectFileName, "", std::string("expected an object, found ") + JsonKindName(root)};
        return false;
    }
    // Unknown keys are checked first, so a misspelled key is reported even when other fields are
    // also wrong.
    for (auto& member : root.GetObject())
    {
        std::string key = member.name.GetString();
        if (key != "productName" && key != "companyName" && key != "scenes" && key != "managers")
        {
            error = {kProjectFileName, JsonPathMember("", key),
                     "unknown key \"" + key + "\" (known: productName, companyName, scenes, managers)"};
            return false;
        }
    }
    if (!ReadName(root, "productName", project.productName, project.productNameValue, error) ||
        !ReadName(root, "companyName", project.companyName, project.companyNameValue, error))
        return false;

    auto scenes = root.FindMember("scenes");
    // One check covers a missing key, a value that is not an array and an empty array. The message
    // below tells the three cases apart.
    if (scenes == root.MemberEnd() || !scenes->value.IsArray() || scenes->value.Empty())
    {
        error = {kProjectFileName, "/scenes",
                 scenes == root.MemberEnd() ? "missing: a project lists at least one scene"
                 : scenes->value.IsArray()  ? "empty: a project lists at least one scene"
                                            : std::string("expected an array, found ") + JsonKindName(scenes->value)};
        return false;
    }
    for (rapidjson::SizeType i = 0; i < scenes->value.Size(); ++i)
    {
        const rapidjson::Value& entry = scenes->value[i];
        std::string where = JsonPathIndex("/scenes", i);
        if (!entry.IsString())
        {
            error = {kProjectFileName, where, std::string("expected a string, found ") + JsonKindName(entry)};
            return false;
        }
        std::string path(entry.GetString(), entry.GetStringLength());
        if (!IsSafeProjectPath(path))
        {
            error = {kProjectFileName, where, "\"" + path + "\" is not a relative path inside the project"};
            return false;
        }
        // Earlier scenes are scanned one by one, and paths are compared byte for byte, so paths
        // that differ only in case count as different scenes.
        for (const ProjectScene& earlier : project.scenes)
            if (earlier.path == path)
            {
                error = {kProjectFileName, where, "the scene \"" + path + "\" is listed twice"};
                return false;
            }
        // Each scene keeps its /scenes/i path for messages.
        project.scenes.push_back({path, where});
    }

    auto managers = root.FindMember("managers");
    if (managers != root.MemberEnd())
    {
        if (!managers->value.IsObject())
        {
            error = {kProjectFileName, "/managers",
                     std::string("expected an object, found ") + JsonKindName(managers->value)};
            return false;
        }
        // Only the value's kind is checked here.
        project.managers = &managers->value;
    }
    return true;
}
