// Scenes with components of every field kind and references between the scene's objects and into the
// built-in resources, built through BuildScene and decoded again with plorn-inspect.
#include "BuilderTestClasses.h"
#include "BuilderTestSupport.h"
#include "SceneBuild.h"
#include "Scene/TagTable.h"
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace btest;

namespace
{
// Each test gets a fresh temporary project folder and tag table; SetUp registers the builder test
// classes before any scene is built.
class SceneBuildTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterBuilderTestClasses(); }

    // Builds the scene text as "scenes/Main.json"; the error is empty on success.
    BuildError Build(const std::string& sceneText, SceneOutput& output)
    {
        // Every call writes to the same path, so each call replaces the previous scene; the error
        // test expects this path in error.file.
        WriteTextFile(m_Project.Path() / "scenes/Main.json", sceneText);
        ObjectLocations locations;
        BuildError error;
        // Scene index 0 with pointer "/scenes/0" is what makes the output names come out as level0
        // and sharedassets0.assets in the first test.
        BuildScene(m_Project.Path().string(), ProjectScene{"scenes/Main.json", "/scenes/0"}, 0, m_Tags, {}, locations,
                   output, error);
        // Only the error is returned; the built bytes are handed back through output.
        return error;
    }

    TemporaryFolder m_Project;
    TagTable m_Tags;
};

int64_t PathIDOf(const rapidjson::Value& pointer)
{
    // Reads the path ID from a decoded object reference; m_FileID, read separately, says which
    // file that ID belongs to.
    return pointer["m_PathID"].GetInt64();
}

TEST_F(SceneBuildTest, ComponentsGetTheirFieldsAndReferencesBecomeFileAndPathIDs)
{
    // Root has a disabled GUILayer. Child, parented to Root, has a ParticleAnimator with a plain
    // value, a reference to an object, a reference to an object's component, a built-in resource
    // and an array of references.
    const char* scene = R"({"gameObjects": [
      {"name": "Root", "components": [{"class": "GUILayer", "enabled": false}]},
      {"name": "Child", "parent": "Root", "components": [{"class": "ParticleAnimator", "fields": {
          "m_Count": 3,
          "m_Owner": {"ref": "Root"},
          "m_Target": {"ref": "Root/Child", "component": "Transform"},
          "m_Anything": {"builtin": "Cube.fbx", "class": "Mesh"},
          "m_Links": [{"ref": "Root", "component": "Behaviour"}, {"ref": "Root/Child", "component": "ParticleAnimator"}]
      }}]}
    ]})";
    SceneOutput output;
    BuildError error = Build(scene, output);
    ASSERT_EQ(error.reason, "") << error.Format();
    EXPECT_EQ(output.levelFileName, "level0");
    EXPECT_EQ(output.assetsFileName, "sharedassets0.assets");
    fs::path level = m_Project.Path() / "level0";
    // The level bytes go to disk because InspectFile decodes from a path.
    WriteTextFile(level, std::string(output.levelFile.begin(), output.levelFile.end()));
    rapidjson::Document file;
    ASSERT_TRUE(InspectFile(level, file));

    // Path IDs follow the scene file: each game object, its transform, its components.
    const char* classes[] = {"GameObject", "Transform", "GUILayer", "GameObject", "Transform", "ParticleAnimator"};
    // Worked order: Root 1, its Transform 2, GUILayer 3, Child 4, its Transform 5,
    // ParticleAnimator 6.
    const rapidjson::Value& objects = file["objects"];
    ASSERT_EQ(objects.Size(), 6u);
    for (rapidjson::SizeType i = 0; i < objects.Size(); ++i)
    {
        EXPECT_EQ(objects[i]["pathID"].GetInt64(), int64_t(i) + 1);
        EXPECT_STREQ(objects[i]["class"].GetString(), classes[i]);
        EXPECT_FALSE(objects[i].HasMember("fieldsError"));
    }
    // Root lists two components, its Transform and the GUILayer; element 1 pairs a number with a
    // pointer to path ID 3, the GUILayer.
    const rapidjson::Value& rootComponents = objects[0]["fields"]["m_Component"]["Array"];
    ASSERT_EQ(rootComponents.Size(), 2u);
    EXPECT_EQ(rootComponents[1]["first"].GetInt(), 92);
    EXPECT_EQ(PathIDOf(rootComponents[1]["second"]), 3);
    // "enabled": false becomes m_Enabled 0, and the component's m_GameObject points back at Root,
    // path ID 1.
    EXPECT_EQ(objects[2]["fields"]["m_Enabled"].GetInt(), 0);
    EXPECT_EQ(PathIDOf(objects[2]["fields"]["m_GameObject"]), 1);

    const rapidjson::Value& fields = objects[5]["fields"];
    EXPECT_EQ(fields["m_Count"].GetInt(), 3);
    EXPECT_EQ(fields["m_Label"], "default"); // left out: the class's default
    // A reference without "component" resolves to the game object itself, in this same file, so
    // the file ID is 0.
    EXPECT_EQ(PathIDOf(fields["m_Owner"]), 1);
    EXPECT_EQ(fields["m_Owner"]["m_FileID"].GetInt(), 0);
    // "Root/Child" with component Transform resolves to Child's Transform, path ID 5.
    EXPECT_EQ(PathIDOf(fields["m_Target"]), 5);
    // A built-in resource is reached through file ID 1, the one external entry checked at the end
    // of the test.
    EXPECT_EQ(fields["m_Anything"]["m_FileID"].GetInt(), 1);
    EXPECT_EQ(PathIDOf(fields["m_Anything"]), 10202);
    ASSERT_EQ(fields["m_Links"]["Array"].Size(), 2u);
    // The base-class name Behaviour on Root matches its GUILayer (3); the second link names the
    // ParticleAnimator itself (6).
    EXPECT_EQ(PathIDOf(fields["m_Links"]["Array"][0]), 3);
    EXPECT_EQ(PathIDOf(fields["m_Links"]["Array"][1]), 6);
    ASSERT_EQ(file["externals"].Size(), 1u);
    EXPECT_STREQ(file["externals"][0]["path"].GetString(), "library/plorn default resources");
}

TEST_F(SceneBuildTest, ReferencesThatNameNothingOrTheWrongThingAreErrors)
{
    // Each case puts one field into the ParticleAnimator of the third object, "User", after two
    // objects both named "Twin", so a bare "Twin" is ambiguous and every error points into
    // /gameObjects/2.
    struct Case
    {
        const char* fields;
        const char* where;
        const char* reason;
    };
    const Case cases[] = {
        {R"("m_Owner": {"ref": "Nowhere"})", "/gameObjects/2/components/0/fields/m_Owner", "unknown reference \"Nowhere\""},
        {R"("m_Owner": {"ref": "Twin"})", "/gameObjects/2/components/0/fields/m_Owner", "\"Twin\" is ambiguous"},
        {R"("m_Target": {"ref": "Twin/Nope"})", "/gameObjects/2/components/0/fields/m_Target", "unknown reference"},
        {R"("m_Target": {"ref": "User", "component": "GUILayer"})", "/gameObjects/2/components/0/fields/m_Target",
         "\"User\" has no GUILayer component"},
        {R"("m_Target": {"ref": "User", "component": "TimeManager"})", "/gameObjects/2/components/0/fields/m_Target",
         "\"TimeManager\" is not a component class"},
        {R"("m_Target": {"ref": "User"})", "/gameObjects/2/components/0/fields/m_Target",
         "names a GameObject, but the field holds a Transform"},
        {R"("m_Owner": {"ref": "User", "component": 4})", "/gameObjects/2/components/0/fields/m_Owner",
         "\"component\" must be a class name"},
        {R"("m_Owner": {"ref": "User", "extra": 1})", "/gameObjects/2/components/0/fields/m_Owner",
         "unknown key \"extra\" in a reference"},
        {R"("m_Anything": {"builtin": "Cube.fbx", "class": "Nope"})", "/gameObjects/2/components/0/fields/m_Anything",
         "unknown built-in resource"},
        {R"("m_Target": {"builtin": "Cube.fbx", "class": "Mesh"})", "/gameObjects/2/components/0/fields/m_Target",
         "names a Mesh, but the field holds a Transform"},
        {R"("m_GameObject": {"ref": "User"})", "/gameObjects/2/components/0/fields/m_GameObject", "set by plorn-build"},
        {R"("m_Owner": "User")", "/gameObjects/2/components/0/fields/m_Owner", "expected a reference, found a string"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        // The case text is spliced into a JSON object, so each case must be a valid list of
        // members.
        std::string scene = std::string(R"({"gameObjects": [{"name": "Twin"}, {"name": "Twin"},
            {"name": "User", "components": [{"class": "ParticleAnimator", "fields": {)") + c.fields + "}}]}]}";
        SceneOutput output;
        BuildError error = Build(scene, output);
        EXPECT_EQ(error.file, "scenes/Main.json");
        EXPECT_EQ(error.where, c.where);
        // Only part of the reason is matched, so the message may carry more detail.
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
    }

    SceneOutput output;
    // Unlike GUILayer in the first test, a ParticleAnimator rejects an "enabled" flag, and the
    // error points at that key.
    BuildError error = Build(R"({"gameObjects": [{"name": "A", "components": [{"class": "ParticleAnimator", "enabled": true}]}]})", output);
    EXPECT_EQ(error.where, "/gameObjects/0/components/0/enabled");
    EXPECT_NE(error.reason.find("has no enabled flag"), std::string::npos) << error.reason;
}
} // namespace
