// plorn-build as users run it: error cases through the executable, the files of a project that uses every
// feature decoded with plorn-inspect and compared with the project's JSON, reproducible output, and the
// rules of the output folder.
#include "BuilderTestSupport.h"
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace btest;

namespace
{
const char* const kProjectJson = R"(// every manager feature the builder has
{
  "productName": "Feature Test!",
  "companyName": "Plorn Tests",
  "scenes": ["scenes/Main.json", "scenes/Second.json"],
  "managers": {
    "TimeManager": {"Fixed Timestep": 0.01, "m_TimeScale": 0.5},
    "TagManager": {"tags": ["Enemy", "Pickup"],
                   "layers": ["Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Ground"]},
    "PlayerSettings": {"defaultScreenWidth": 640, "runInBackground": true},
    "PhysicsManager": {"m_Gravity": [0, -20, 0]},
    "ResourceManager": {"m_Container": {"shapes/cube": {"builtin": "Cube.fbx", "class": "Mesh"},
                                        "error": {"builtin": "Internal-ErrorShader.shader", "class": "Shader"},
                                        "nothing": null}}
  }
}
)";

// Parents are named by slash paths from a root, such as "World/Group". Group gives Euler angles of
// 90 degrees about y, which read back as y = w = sqrt(0.5). Player gives a quaternion and a
// position written as an object with x, y and z. Coin gives its layer as a number rather than a
// name.
const char* const kMainScene = R"({
  "gameObjects": [
    {"name": "World"},
    /* a nested hierarchy, named by paths */
    {"name": "Group", "parent": "World", "layer": "Ground", "tag": "Enemy",
     "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]}},
    {"name": "Player", "tag": "Player", "active": false, "parent": "World/Group",
     "transform": {"rotation": [0, 0, 0, 1], "position": {"x": -1, "y": 0.5, "z": 0}}},
    {"name": "Coin", "tag": "Pickup", "layer": 4, "parent": "World"}
  ]
}
)";

// Second scene with a single object tagged MainCamera, which reads back as tag 5.
const char* const kSecondScene = R"({"gameObjects": [{"name": "Alone", "tag": "MainCamera"}]})";

// Maps each project-relative path to its text, in the form WriteProject takes. There is one
// project.json and one file for each of the two scenes it lists.
std::map<std::string, std::string> FeatureProject()
{
    return {{"project.json", kProjectJson},
            {"scenes/Main.json", kMainScene},
            {"scenes/Second.json", kSecondScene}};
}

// Scans an inspected file's "objects" in order and returns the first one of className. When a name
// is given, only objects whose fields hold an m_Name equal to it match. Returns null when nothing
// matches.
const rapidjson::Value* FindObject(const rapidjson::Value& file, const char* className,
                                   const char* name = nullptr)
{
    for (const auto& object : file["objects"].GetArray())
    {
        if (std::string(object["class"].GetString()) != className)
            continue;
        if (!name || (object["fields"].HasMember("m_Name") &&
                      std::string(object["fields"]["m_Name"].GetString()) == name))
            return &object;
    }
    return nullptr;
}

// The transform of the named game object: the second object after it in path-ID order.
const rapidjson::Value* TransformOf(const rapidjson::Value& file, const char* name)
{
    const rapidjson::Value* gameObject = FindObject(file, "GameObject", name);
    if (!gameObject)
        return nullptr;
    // Reads the path ID from the "second" pointer of the first m_Component entry. Then it scans
    // all objects for that path ID. It returns null if the game object or that path ID is not
    // found.
    int64_t transformPathID =
        (*gameObject)["fields"]["m_Component"]["Array"][0]["second"]["m_PathID"].GetInt64();
    for (const auto& object : file["objects"].GetArray())
        if (object["pathID"].GetInt64() == transformPathID)
            return &object;
    return nullptr;
}

int64_t PathIDOf(const rapidjson::Value& pointer)
{
    return pointer["m_PathID"].GetInt64();
}

// Compares an {x, y, z} object one axis at a time, each within 1e-5 of the float given.
void ExpectVector(const rapidjson::Value& value, float x, float y, float z)
{
    EXPECT_NEAR(value["x"].GetDouble(), x, 1e-5);
    EXPECT_NEAR(value["y"].GetDouble(), y, 1e-5);
    EXPECT_NEAR(value["z"].GetDouble(), z, 1e-5);
}

// Lists every file and folder below folder as relative paths. Sorting them makes two listings
// comparable whatever order the directory iterator returns.
std::vector<std::string> FolderListing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class BuilderExecutableTest : public ::testing::Test
{
protected:
    // Builds the command-line text for one build: the quoted project path, then --out with the
    // quoted output folder, then the extra options if any are given.
    std::string Args(const fs::path& project, const fs::path& out, const std::string& extra = "")
    {
        return Quote(project.string()) + " --out " + Quote(out.string()) + (extra.empty() ? "" : " " + extra);
    }

    // m_Builder runs the builder executable. m_Work is a temporary folder that each test gets
    // anew, because gtest builds a new fixture for every test.
    BuilderInstallation m_Builder;
    TemporaryFolder m_Work;
};

TEST_F(BuilderExecutableTest, AProjectUsingEveryFeatureBuildsAndDecodesToItsJson)
{
    fs::path project = m_Work.Path() / "project";
    fs::path out = m_Work.Path() / "game";
    WriteProject(project, FeatureProject());
    CommandResult result = m_Builder.Build(Args(project, out));
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    // The game folder: the renamed player, executable, and one data folder with the data files.
    fs::path data = out / "Feature_Test__Data";
    // "Feature Test!" yields Feature_Test_ for the player. The data folder adds "_Data", so it is
    // named Feature_Test__Data with two underscores. Each of the two scenes gives one levelN file
    // and one sharedassetsN.assets file.
    EXPECT_EQ(FolderListing(out),
              (std::vector<std::string>{
                  "Feature_Test_.x86_64", "Feature_Test__Data", "Feature_Test__Data/globalgamemanagers",
                  "Feature_Test__Data/globalgamemanagers.assets", "Feature_Test__Data/level0",
                  "Feature_Test__Data/level1", "Feature_Test__Data/sharedassets0.assets",
                  "Feature_Test__Data/sharedassets1.assets"}));
    struct stat info;
    ASSERT_EQ(stat((out / "Feature_Test_.x86_64").c_str(), &info), 0);
    // The player copy must have mode 0755, so its owner can write and everyone can read and run
    // it. It must also be byte for byte the installed player.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(ReadWholeFile(out / "Feature_Test_.x86_64"), m_Builder.PlayerText());

    // Every file decodes completely through its stored type trees.
    for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1",
                             "sharedassets0.assets", "sharedassets1.assets"})
    {
        SCOPED_TRACE(name);
        rapidjson::Document file;
        ASSERT_TRUE(InspectFile(data / name, file));
        // The build ran without --no-typetrees, so every file stores its trees. For each object,
        // the inspector must report neither fieldsError nor fieldsDecodedBytes.
        EXPECT_TRUE(file["hasTypeTrees"].GetBool());
        for (const auto& object : file["objects"].GetArray())
        {
            EXPECT_FALSE(object.HasMember("fieldsError")) << object["class"].GetString();
            EXPECT_FALSE(object.HasMember("fieldsDecodedBytes")) << object["class"].GetString();
        }
    }

    rapidjson::Document managers;
    ASSERT_TRUE(InspectFile(data / "globalgamemanagers", managers));
    // Managers sit at local ID slot + 1.
    const std::pair<const char*, int64_t> slots[] = {{"PlayerSettings", 1},
                                                     {"TagManager", 3},
                                                     {"TimeManager", 8},
                                                     {"BuildSettings", 11},
                                                     {"ResourceManager", 13}};
    // The path IDs 1, 3, 8, 11 and 13 correspond to local ID slots 0, 2, 7, 10 and 12 under the
    // rule above.
    for (const auto& [className, pathID] : slots)
    {
        const rapidjson::Value* manager = FindObject(managers, className);
        ASSERT_NE(manager, nullptr) << className;
        EXPECT_EQ((*manager)["pathID"].GetInt64(), pathID) << className;
    }
    const rapidjson::Value& player = (*FindObject(managers, "PlayerSettings"))["fields"];
    EXPECT_STREQ(player["productName"].GetString(), "Feature Test!");
    EXPECT_STREQ(player["companyName"].GetString(), "Plorn Tests");
    EXPECT_EQ(player["defaultScreenWidth"].GetInt(), 640);
    EXPECT_EQ(player["defaultScreenHeight"].GetInt(), 768); // left out: the default
    EXPECT_TRUE(player["runInBackground"].GetBool());
    const rapidjson::Value& time = (*FindObject(managers, "TimeManager"))["fields"];
    EXPECT_NEAR(time["Fixed Timestep"].GetDouble(), 0.01, 1e-7);
    EXPECT_NEAR(time["m_TimeScale"].GetDouble(), 0.5, 1e-7);
    // Only the two tags from project.json are stored here. The built-in tags such as Player never
    // enter this array.
    const rapidjson::Value& tags = (*FindObject(managers, "TagManager"))["fields"]["tags"]["Array"];
    ASSERT_EQ(tags.Size(), 2u);
    EXPECT_STREQ(tags[1].GetString(), "Pickup");
    ExpectVector((*FindObject(managers, "PhysicsManager"))["fields"]["m_Gravity"], 0, -20, 0);
    // BuildSettings is never listed under "managers". Its scene list is filled from the project's
    // "scenes", in the same order.
    const rapidjson::Value& build = (*FindObject(managers, "BuildSettings"))["fields"];
    ASSERT_EQ(build["scenes"]["Array"].Size(), 2u);
    EXPECT_STREQ(build["scenes"]["Array"][0].GetString(), "scenes/Main.json");
    EXPECT_STREQ(build["scenes"]["Array"][1].GetString(), "scenes/Second.json");

    // Built-in references point into the built-in resources file by the row's path ID.
    const rapidjson::Value& container =
        (*FindObject(managers, "ResourceManager"))["fields"]["m_Container"]["Array"];
    // All three rows are kept, the null one included. Each built-in row refers to file ID 1, the
    // single external checked below, with the resource's path ID. The null row has both IDs at 0.
    ASSERT_EQ(container.Size(), 3u);
    std::map<std::string, std::pair<int32_t, int64_t>> entries;
    for (const auto& entry : container.GetArray())
        entries[entry["first"].GetString()] = {entry["second"]["m_FileID"].GetInt(),
                                               entry["second"]["m_PathID"].GetInt64()};
    EXPECT_EQ(entries["shapes/cube"], std::make_pair(1, int64_t(10202)));
    EXPECT_EQ(entries["error"], std::make_pair(1, int64_t(17)));
    EXPECT_EQ(entries["nothing"], std::make_pair(0, int64_t(0)));
    // The built-in resources file is the one and only external, which is why the built-in rows use
    // file ID 1.
    ASSERT_EQ(managers["externals"].Size(), 1u);
    EXPECT_STREQ(managers["externals"][0]["path"].GetString(), "library/plorn default resources");
    EXPECT_STREQ(managers["externals"][0]["guid"].GetString(), "00000000000000000000000e00000000");

    rapidjson::Document assets;
    ASSERT_TRUE(InspectFile(data / "globalgamemanagers.assets", assets));
    // globalgamemanagers.assets holds nothing but a PreloadData at path ID 1.
    ASSERT_EQ(assets["objects"].Size(), 1u);
    EXPECT_EQ(assets["objects"][0]["pathID"].GetInt64(), 1);
    EXPECT_STREQ(assets["objects"][0]["class"].GetString(), "PreloadData");

    rapidjson::Document level;
    ASSERT_TRUE(InspectFile(data / "level0", level));
    // Four game objects, each with only its Transform, give 8 objects.
    EXPECT_EQ(level["objects"].Size(), 8u);
    struct Expected
    {
        const char* name;
        int tag;
        int layer;
        bool active;
        const char* parent; // null for a root
    };
    // The user tags Enemy and Pickup read back as 20000 and 20001, and Player as 6. The layer
    // named "Ground" becomes 8 from its index in the project's list, while Coin's layer number 4
    // is kept as given.
    const Expected objects[] = {{"World", 0, 0, true, nullptr},
                                {"Group", 20000, 8, true, "World"},
                                {"Player", 6, 0, false, "Group"},
                                {"Coin", 20001, 4, true, "World"}};
    for (const Expected& expected : objects)
    {
        SCOPED_TRACE(expected.name);
        const rapidjson::Value* gameObject = FindObject(level, "GameObject", expected.name);
        const rapidjson::Value* transform = TransformOf(level, expected.name);
        ASSERT_NE(gameObject, nullptr);
        ASSERT_NE(transform, nullptr);
        const rapidjson::Value& fields = (*gameObject)["fields"];
        EXPECT_EQ(fields["m_Tag"].GetInt(), expected.tag);
        EXPECT_EQ(fields["m_Layer"].GetInt(), expected.layer);
        EXPECT_EQ(fields["m_IsActive"].GetBool(), expected.active);
        // Each transform must point back to its own game object. A root's m_Father has path ID 0.
        EXPECT_EQ((*transform)["fields"]["m_GameObject"]["m_PathID"].GetInt64(),
                  (*gameObject)["pathID"].GetInt64());
        int64_t father = (*transform)["fields"]["m_Father"]["m_PathID"].GetInt64();
        if (!expected.parent)
            EXPECT_EQ(father, 0);
        else
        {
            const rapidjson::Value* parent = TransformOf(level, expected.parent);
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(father, (*parent)["pathID"].GetInt64());
            // The link is checked in both directions: the child's m_Father names the parent, and
            // the parent's m_Children lists the child.
            bool listed = false;
            for (const auto& child : (*parent)["fields"]["m_Children"]["Array"].GetArray())
                listed = listed || child["m_PathID"].GetInt64() == (*transform)["pathID"].GetInt64();
            EXPECT_TRUE(listed);
        }
    }
    const rapidjson::Value& group = (*TransformOf(level, "Group"))["fields"];
    ExpectVector(group["m_LocalPosition"], 1, 2, 3);
    ExpectVector(group["m_LocalScale"], 2, 2, 2);
    // Euler angles (0, 90, 0) become a turn of 90 degrees about y, so y = w = sin 45° = sqrt(0.5).
    EXPECT_NEAR(group["m_LocalRotation"]["y"].GetDouble(), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(group["m_LocalRotation"]["w"].GetDouble(), std::sqrt(0.5), 1e-5);
    // Player's position came from an object with named members and not from an array. Its y of 0.5
    // checks that fractions are kept.
    ExpectVector((*TransformOf(level, "Player"))["fields"]["m_LocalPosition"], -1, 0.5f, 0);
    // World lists its children in scene-file order.
    const rapidjson::Value& worldChildren = (*TransformOf(level, "World"))["fields"]["m_Children"]["Array"];
    ASSERT_EQ(worldChildren.Size(), 2u);
    // Order follows the scene file: Group comes before Coin, and Player is not here because it
    // hangs below Group.
    EXPECT_EQ(worldChildren[0]["m_PathID"].GetInt64(), (*TransformOf(level, "Group"))["pathID"].GetInt64());
    EXPECT_EQ(worldChildren[1]["m_PathID"].GetInt64(), (*TransformOf(level, "Coin"))["pathID"].GetInt64());

    rapidjson::Document second;
    ASSERT_TRUE(InspectFile(data / "level1", second));
    ASSERT_NE(FindObject(second, "GameObject", "Alone"), nullptr);
    // The tag name MainCamera resolves to 5, one of the built-in tags listed in the Hello sample
    // test below.
    EXPECT_EQ((*FindObject(second, "GameObject", "Alone"))["fields"]["m_Tag"].GetInt(), 5);
    rapidjson::Document shared;
    ASSERT_TRUE(InspectFile(data / "sharedassets1.assets", shared));
    // The second scene's shared assets file also holds a single PreloadData.
    ASSERT_EQ(shared["objects"].Size(), 1u);
    EXPECT_STREQ(shared["objects"][0]["class"].GetString(), "PreloadData");
}

TEST_F(BuilderExecutableTest, BuildingTwiceGivesByteIdenticalFiles)
{
    fs::path project = m_Work.Path() / "project";
    WriteProject(project, FeatureProject());
    // Runs with and without type trees. Two builds of the same project must give the same listing
    // and the same bytes in every regular file, so any value that changes from run to run fails
    // here.
    for (const char* extra : {"", "--no-typetrees"})
    {
        SCOPED_TRACE(extra);
        fs::path first = m_Work.Path() / "first";
        fs::path second = m_Work.Path() / "second";
        // Clearing both folders first keeps the second pass from building over the first pass's
        // output.
        fs::remove_all(first);
        fs::remove_all(second);
        ASSERT_EQ(m_Builder.Build(Args(project, first, extra)).exitCode, 0);
        ASSERT_EQ(m_Builder.Build(Args(project, second, extra)).exitCode, 0);
        std::vector<std::string> files = FolderListing(first);
        EXPECT_EQ(files, FolderListing(second));
        for (const std::string& file : files)
        {
            if (fs::is_regular_file(first / file))
            {
                EXPECT_TRUE(ReadWholeFile(first / file) == ReadWholeFile(second / file)) << file;
            }
        }
    }
}

TEST_F(BuilderExecutableTest, NoTypeTreesLeavesTheTreesOutAndTheFieldsStillDecode)
{
    fs::path project = m_Work.Path() / "project";
    fs::path out = m_Work.Path() / "game";
    WriteProject(project, FeatureProject());
    // --name Plain renames the data folder too, so the files are read from Plain_Data.
    ASSERT_EQ(m_Builder.Build(Args(project, out, "--no-typetrees --name Plain")).exitCode, 0);
    for (const char* name : {"globalgamemanagers", "level0", "sharedassets0.assets"})
    {
        SCOPED_TRACE(name);
        rapidjson::Document file;
        ASSERT_TRUE(InspectFile(out / "Plain_Data" / name, file));
        // Without trees, no type entry carries a "tree" member. Even so, level0 still decodes far
        // enough to find Coin by its name.
        EXPECT_FALSE(file["hasTypeTrees"].GetBool());
        for (const auto& type : file["types"].GetArray())
            EXPECT_FALSE(type.HasMember("tree"));
    }
    rapidjson::Document level;
    ASSERT_TRUE(InspectFile(out / "Plain_Data" / "level0", level));
    ASSERT_NE(FindObject(level, "GameObject", "Coin"), nullptr);
}

TEST_F(BuilderExecutableTest, SuccessReplacesAnExistingOutputFolderAndNameSelectsTheFileNames)
{
    fs::path project = m_Work.Path() / "project";
    fs::path out = m_Work.Path() / "game";
    WriteProject(project, FeatureProject());
    // This stale file must be gone after the build, because a successful build replaces the output
    // folder as a whole instead of writing into it.
    WriteTextFile(out / "old-file.txt", "from an earlier build");
    CommandResult result = m_Builder.Build(Args(project, out, "--name My-Game_2"));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_FALSE(fs::exists(out / "old-file.txt"));
    EXPECT_TRUE(fs::exists(out / "My-Game_2.x86_64"));
    EXPECT_TRUE(fs::exists(out / "My-Game_2_Data" / "level0"));
    // Nothing but the project and the game is left beside the output folder.
    std::vector<std::string> beside;
    // Only "game" and "project" may remain in the work folder, so any temporary folder made beside
    // the output would fail this check.
    for (const auto& entry : fs::directory_iterator(m_Work.Path()))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"game", "project"}));
}

TEST_F(BuilderExecutableTest, AnOutputFolderThatWouldReplaceTheProjectIsRefused)
{
    fs::path project = m_Work.Path() / "project";
    WriteProject(project, FeatureProject());
    std::vector<std::string> before = FolderListing(project);
    // Three targets must be refused. The first is the project itself. The second is its parent
    // folder, which holds the project. The third is the project spelled with ".." and a trailing
    // slash, which has to be recognized as the same folder.
    for (const fs::path& out : {project, m_Work.Path(), project / ".." / "project" / ""})
    {
        SCOPED_TRACE(out.string());
        CommandResult result = m_Builder.Build(Args(project, out));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find("would replace the project folder"), std::string::npos) << result.errors;
        // After each refusal the project is untouched, file for file.
        EXPECT_EQ(FolderListing(project), before);
    }
    // A folder inside the project is allowed.
    EXPECT_EQ(m_Builder.Build(Args(project, project / "game")).exitCode, 0);
}

TEST_F(BuilderExecutableTest, AMissingPlayerIsAClearError)
{
    // This installation lacks the player executable. The build must fail with exit code 1 and
    // create no output folder.
    BuilderInstallation withoutPlayer(false);
    fs::path project = m_Work.Path() / "project";
    fs::path out = m_Work.Path() / "game";
    WriteProject(project, FeatureProject());
    CommandResult result = withoutPlayer.Build(Args(project, out));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("plorn-player: the player executable is missing"), std::string::npos)
        << result.errors;
    EXPECT_FALSE(fs::exists(out));
}

// One failing build. It holds the project files to change, the extra arguments, and the message
// parts that must appear in the error output in the given order.
struct ErrorCase
{
    const char* name;
    std::map<std::string, std::string> files; // replaced or added project files ("" removes the file)
    const char* arguments;                    // extra arguments
    std::vector<std::string> message;         // parts of the message, in order
};

// Valid project that every error case starts from. Each case overrides or removes some of its
// files.
const char* const kBaseProject = R"({"productName": "Errors", "scenes": ["scenes/Main.json"],
 "managers": {"TagManager": {"tags": ["Enemy"]}}})";

std::string SceneWith(const std::string& gameObjects)
{
    return "{\"gameObjects\": [" + gameObjects + "]}";
}

std::string ProjectWithManagers(const std::string& managers)
{
    return R"({"productName": "Errors", "scenes": ["scenes/Main.json"], "managers": )" + managers + "}";
}

TEST_F(BuilderExecutableTest, EveryErrorNamesFileWhereAndReasonExitsOneAndLeavesNoOutput)
{
    // Each case breaks exactly one thing. A message usually gives the file, then a JSON pointer to
    // the offending value such as /gameObjects/1/tag, then the reason. Only malformed JSON is
    // reported with a line number instead of a pointer. Cases that split their message into parts
    // check only stable pieces of it.
    const ErrorCase cases[] = {
        {"malformed project JSON",
         {{"project.json", "{\"productName\": \"x\",\n \"scenes\": [\n}"}},
         "",
         {"project.json: line 3: malformed JSON"}},
        {"malformed scene JSON",
         {{"scenes/Main.json", "{\"gameObjects\": [\n  {\"name\": \"A\"}\n  {}]}"}},
         "",
         {"scenes/Main.json: line 3: malformed JSON"}},
        {"missing project file", {{"project.json", ""}}, "", {"project.json: missing file"}},
        {"missing scene file",
         {{"project.json", R"({"scenes": ["scenes/Nope.json"]})"}},
         "",
         {"project.json: /scenes/0: missing file \"scenes/Nope.json\""}},
        {"scene outside the project",
         {{"project.json", R"({"scenes": ["../Main.json"]})"}},
         "",
         {"project.json: /scenes/0: ", "not a relative path inside the project"}},
        {"unknown project key",
         {{"project.json", R"({"scenes": ["scenes/Main.json"], "sceens": []})"}},
         "",
         {"project.json: /sceens: unknown key"}},
        {"scenes of the wrong type",
         {{"project.json", R"({"scenes": "scenes/Main.json"})"}},
         "",
         {"project.json: /scenes: expected an array, found a string"}},
        {"unknown manager class",
         {{"project.json", ProjectWithManagers(R"({"Nope": {}})")}},
         "",
         {"project.json: /managers/Nope: unknown class \"Nope\""}},
        {"class that is no manager",
         {{"project.json", ProjectWithManagers(R"({"Transform": {}})")}},
         "",
         {"project.json: /managers/Transform: ", "is not a global manager"}},
        {"unknown manager field",
         {{"project.json", ProjectWithManagers(R"({"TimeManager": {"Fixed Step": 1}})")}},
         "",
         {"project.json: /managers/TimeManager/Fixed Step: unknown field \"Fixed Step\" of TimeManager"}},
        {"manager field of the wrong type",
         {{"project.json", ProjectWithManagers(R"({"TimeManager": {"Fixed Timestep": "fast"}})")}},
         "",
         {"project.json: /managers/TimeManager/Fixed Timestep: expected a number, found a string"}},
        {"field the builder sets",
         {{"project.json", ProjectWithManagers(R"({"BuildSettings": {"scenes": []}})")}},
         "",
         {"project.json: /managers/BuildSettings/scenes: the field \"scenes\" is already set (by "
          "plorn-build)"}},
        {"scene reference from a manager",
         {{"project.json",
           ProjectWithManagers(R"({"ResourceManager": {"m_Container": {"a": {"ref": "World"}}}})")}},
         "",
         {"project.json: /managers/ResourceManager/m_Container/a: only objects of a scene can refer"}},
        {"missing asset",
         {{"project.json",
           ProjectWithManagers(
               R"({"ResourceManager": {"m_Container": {"a": {"asset": "assets/none.png"}}}})")}},
         "",
         {"project.json: /managers/ResourceManager/m_Container/a: unknown asset \"assets/none.png\": missing "
          "file"}},
        {"asset of a kind not imported yet",
         {{"project.json",
           ProjectWithManagers(
               R"({"ResourceManager": {"m_Container": {"a": {"asset": "assets/crate.png"}}}})")},
          {"assets/crate.png", "not really a picture"}},
         "",
         {"/m_Container/a: the asset \"assets/crate.png\" is of a kind this builder cannot import yet "
          "(extension .png)"}},
        {"unknown built-in resource",
         {{"project.json",
           ProjectWithManagers(
               R"({"ResourceManager": {"m_Container": {"a": {"builtin": "Cube.fbx", "class": "Shader"}}}})")}},
         "",
         {"project.json: /managers/ResourceManager/m_Container/a: unknown built-in resource \"Cube.fbx\" of "
          "class \"Shader\""}},
        {"built-in reference without its class",
         {{"project.json",
           ProjectWithManagers(R"({"ResourceManager": {"m_Container": {"a": {"builtin": "Cube.fbx"}}}})")}},
         "",
         {"/m_Container/a: a built-in reference names the resource's \"class\" too"}},
        {"malformed reference",
         {{"project.json",
           ProjectWithManagers(R"({"ResourceManager": {"m_Container": {"a": {"reff": "x"}}}})")}},
         "",
         {"/managers/ResourceManager/m_Container/a: a reference is"}},
        {"unknown game object key",
         {{"scenes/Main.json", SceneWith(R"({"nmae": "World"})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/nmae: unknown key \"nmae\""}},
        {"active of the wrong type",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "active": "yes"})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/active: expected a boolean, found a string"}},
        {"unknown tag",
         {{"scenes/Main.json", SceneWith(R"({"name": "A"}, {"name": "B", "tag": "Enemies"})")}},
         "",
         {"scenes/Main.json: /gameObjects/1/tag: unknown tag \"Enemies\""}},
        {"unknown layer name",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "layer": "Nowhere"})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/layer: unknown layer \"Nowhere\""}},
        {"layer number out of range",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "layer": 32})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/layer: unknown layer 32"}},
        {"unknown parent",
         {{"scenes/Main.json", SceneWith(R"({"name": "A"}, {"name": "B", "parent": "A/C"})")}},
         "",
         {"scenes/Main.json: /gameObjects/1/parent: unknown parent \"A/C\""}},
        {"parent cycle",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "parent": "B"}, {"name": "B", "parent": "A"})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/parent: parent cycle"}},
        {"own parent",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "parent": "A"})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/parent: parent cycle"}},
        {"ambiguous parent",
         {{"scenes/Main.json", SceneWith(R"({"name": "A"}, {"name": "A"}, {"name": "B", "parent": "A"})")}},
         "",
         {"scenes/Main.json: /gameObjects/2/parent: the parent \"A\" is ambiguous"}},
        {"unknown component class",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "components": [{"class": "Nope"}]})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/components/0/class: unknown class \"Nope\""}},
        {"class that is no component",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "components": [{"class": "TimeManager"}]})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/components/0/class: the class \"TimeManager\" is not a "
          "component"}},
        {"second transform",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "components": [{"class": "Transform"}]})")}},
         "",
         {"/gameObjects/0/components/0/class: every game object has its Transform already"}},
        {"unknown script",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "components": [{"script": "Mover"}]})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/components/0/script: unknown script \"Mover\""}},
        {"unknown transform key",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "transform": {"positon": [0, 0, 0]}})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/transform/positon: unknown key"}},
        {"position of the wrong shape",
         {{"scenes/Main.json", SceneWith(R"({"name": "A", "transform": {"position": [1, 2]}})")}},
         "",
         {"scenes/Main.json: /gameObjects/0/transform/position: expected 3 values"}},
        {"rotation and euler",
         {{"scenes/Main.json",
           SceneWith(R"({"name": "A", "transform": {"rotation": [0, 0, 0, 1], "euler": [0, 0, 0]}})")}},
         "",
         {"/gameObjects/0/transform/euler: give either \"rotation\" or \"euler\""}},
        {"archive", {}, "--archive", {"--archive: ", "not supported yet"}},
        {"unusable name", {}, "--name a/b", {"--name: \"a/b\" cannot name a file"}},
        {"unknown option", {}, "--fast", {"unknown option --fast", "usage: plorn-build"}},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder work;
        fs::path project = work.Path() / "project";
        std::map<std::string, std::string> files = {{"project.json", kBaseProject},
                                                    {"scenes/Main.json", SceneWith(R"({"name": "World"})")}};
        for (const auto& [path, text] : c.files)
            files[path] = text;
        // An empty text marks a file for removal, so "missing project file" deletes project.json.
        // erase returns the next iterator, which keeps the loop valid while entries are removed.
        for (auto it = files.begin(); it != files.end();)
            it = it->second.empty() ? files.erase(it) : std::next(it);
        WriteProject(project, files);
        // Creates the project folder if it does not exist yet, so the listing below always has a
        // folder to read.
        fs::create_directories(project);
        std::vector<std::string> projectFiles = FolderListing(project);

        // Without an output folder none appears; an existing one is left exactly as it was.
        fs::path out = work.Path() / "game";
        // Each case runs twice. The first run has no output folder; the second has an existing one
        // holding keep.txt, which must come through the failure unchanged.
        for (bool existing : {false, true})
        {
            if (existing)
                WriteTextFile(out / "keep.txt", "earlier game");
            CommandResult result = m_Builder.Build(Args(project, out, c.arguments));
            EXPECT_EQ(result.exitCode, 1) << result.errors;
            // One message; a command-line mistake adds the usage line.
            long expectedLines = std::string(c.arguments) == "--fast" ? 2 : 1;
            EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), expectedLines)
                << result.errors;
            // position moves past each part once it is found, so the parts must appear in order. A
            // missing part leaves position unchanged, so the later parts are still searched for.
            size_t position = 0;
            for (const std::string& part : c.message)
            {
                size_t found = result.errors.find(part, position);
                EXPECT_NE(found, std::string::npos) << "missing \"" << part << "\" in: " << result.errors;
                position = found == std::string::npos ? position : found + part.size();
            }
            // When a case edits project files, its message has a ':' and it passes no arguments,
            // the error must name the file by its full path. An example is
            // "<project>/project.json".
            if (c.files.size() && std::string(c.message.front()).find(':') != std::string::npos &&
                std::string(c.arguments).empty())
            {
                EXPECT_NE(result.errors.find(project.string() + "/"), std::string::npos) << result.errors;
            }
            if (existing)
            {
                EXPECT_EQ(FolderListing(out), std::vector<std::string>{"keep.txt"});
            }
            else
            {
                EXPECT_FALSE(fs::exists(out));
            }
            // Nothing new may appear in the work folder after the failure, such as a half-built or
            // temporary output folder.
            std::vector<std::string> beside;
            for (const auto& entry : fs::directory_iterator(work.Path()))
                beside.push_back(entry.path().filename().string());
            std::sort(beside.begin(), beside.end());
            std::vector<std::string> expectedBeside = {"project"};
            if (existing)
                expectedBeside = {"game", "project"};
            EXPECT_EQ(beside, expectedBeside);
            // A failed build leaves the project exactly as it was.
            EXPECT_EQ(FolderListing(project), projectFiles);
        }
    }
}
} // namespace

namespace
{
TEST_F(BuilderExecutableTest, TheHelloSampleBuildsWithEveryBuiltInTagAndAUserTag)
{
    fs::path out = m_Work.Path() / "hello";
    // Builds the Hello sample straight from the source tree under PLORN_SOURCE_DIR, not from a
    // written project.
    CommandResult result = m_Builder.Build(Args(fs::path(PLORN_SOURCE_DIR) / "Samples" / "Hello", out));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    rapidjson::Document level;
    ASSERT_TRUE(InspectFile(out / "Hello_Data" / "level0", level));
    // Collects the tag of every game object and counts the transforms whose m_Father is not null.
    std::set<int> tags;
    int parented = 0;
    for (const auto& object : level["objects"].GetArray())
    {
        if (std::string(object["class"].GetString()) == "GameObject")
            tags.insert(object["fields"]["m_Tag"].GetInt());
        if (std::string(object["class"].GetString()) == "Transform" &&
            PathIDOf(object["fields"]["m_Father"]) != 0)
            ++parented;
    }
    // Untagged, Respawn, Finish, EditorOnly, MainCamera, Player, GameController and the first user tag.
    EXPECT_EQ(tags, (std::set<int>{0, 1, 2, 3, 5, 6, 7, 20000}));
    // At least seven transforms have a parent, so the sample's hierarchy nests objects.
    EXPECT_GE(parented, 7);
    // The sample has a second scene, which is written as level1.
    EXPECT_TRUE(fs::exists(out / "Hello_Data" / "level1"));
}
} // namespace
