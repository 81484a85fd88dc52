// The small pieces of the builder: JSON parse errors with lines, project paths, game names, the command line
// and the file-ID mapping of references.
#include "BuildCommandLine.h"
#include "GameFolder.h"
#include "JsonFile.h"
#include "ObjectLocations.h"
#include "ProjectFile.h"
#include <gtest/gtest.h>

namespace
{
TEST(BuilderJson, CommentsAreAllowedAndParseErrorsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* where; // "" when the text parses
    };
    const Case cases[] = {
        {"// leading comment\n{\"a\": 1 /* inline */}\n// trailing comment\n", ""},
        {"{\"a\": 1,\n\"b\": }", "line 2"},
        {"\n\n\n[1, 2", "line 4"},
        {"{\"a\": 1}\n{\"b\": 2}", "line 2"},
        {"", "line 1"},
        {"{\"a\":\n \"unterminated\n", "line 2"}, // the line where the string starts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        BuildError error;
        bool parsed = ParseJsonText(c.text, "x.json", document, error);
        EXPECT_EQ(parsed, *c.where == 0) << error.Format();
        if (!parsed)
        {
            EXPECT_EQ(error.file, "x.json");
            EXPECT_EQ(error.where, c.where);
            // rfind starting at position 0 can only match at index 0, so this checks that the
            // reason begins with the prefix.
            EXPECT_EQ(error.reason.rfind("malformed JSON: ", 0), 0u) << error.reason;
        }
    }
}

// Member names are escaped as in a JSON Pointer, '~' to ~0 and '/' to ~1, so "a/b~c" under "/m"
// gives "/m/a~1b~0c". Format leaves out the where part when it is empty.
TEST(BuilderJson, PathsEscapeMemberNamesAsPointers)
{
    EXPECT_EQ(JsonPathIndex(JsonPathMember("", "managers"), 2), "/managers/2");
    EXPECT_EQ(JsonPathMember("/m", "a/b~c"), "/m/a~1b~0c");
    EXPECT_EQ((BuildError{"f.json", "/x", "bad"}).Format(), "f.json: /x: bad");
    EXPECT_EQ((BuildError{"f.json", "", "bad"}).Format(), "f.json: bad");
}

TEST(BuilderPaths, ProjectPathsStayInsideTheProject)
{
    // Accepted paths are non-empty and relative with non-empty components; a leading slash, any .
    // or .. component, a doubled or trailing slash and a backslash are each refused.
    const std::pair<const char*, bool> cases[] = {
        {"scenes/Main.json", true}, {"a", true},           {"a/b/c.json", true}, {"", false},
        {"/etc/passwd", false},     {"../x.json", false},  {"a/../b", false},    {"a//b", false},
        {"./a", false},             {"a/", false},         {"a\\b", false},
    };
    for (const auto& [path, safe] : cases)
        EXPECT_EQ(IsSafeProjectPath(path), safe) << path;
}

TEST(BuilderPaths, GameNamesComeFromTheProductName)
{
    // Each byte outside letters, digits, '-' and '_' becomes one underscore: "../x" gives "___x",
    // and the two escaped bytes give two underscores.
    EXPECT_EQ(DefaultGameName("My Game!"), "My_Game_");
    EXPECT_EQ(DefaultGameName("a-b_c09Z"), "a-b_c09Z");
    EXPECT_EQ(DefaultGameName("../x"), "___x");
    EXPECT_EQ(DefaultGameName("caf\xc3\xa9"), "caf__");
    // A space is allowed in a usable name; empty, ".", ".." and a name containing '/' are not.
    const std::pair<const char*, bool> names[] = {{"Game", true}, {"", false}, {".", false}, {"..", false},
                                                  {"a/b", false}, {"My Game", true}};
    for (const auto& [name, usable] : names)
        EXPECT_EQ(IsUsableGameName(name), usable) << name;
}

TEST(BuilderCommandLine, OptionsAndMistakes)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* reason; // "" for a valid command
    };
    // valid must hold exactly when the reason is empty. With no arguments the missing PROJECT_DIR
    // is reported rather than the missing --out, and the project directory may come before or
    // after the options.
    const Case cases[] = {
        {{"proj", "--out", "out"}, ""},
        {{"--out", "out", "proj", "--name", "N", "--archive", "--no-typetrees"}, ""},
        {{}, "PROJECT_DIR is missing"},
        {{"proj"}, "--out OUT_DIR is missing"},
        {{"proj", "--out"}, "--out needs a value"},
        {{"proj", "--out", "a", "--out", "b"}, "--out is given twice"},
        {{"proj", "--out", "a", "--name", ""}, "--name needs a non-empty value"},
        {{"proj", "other", "--out", "a"}, "only one PROJECT_DIR may be given"},
        {{"proj", "--out", "a", "-x"}, "unknown option -x"},
    };
    for (const Case& c : cases)
    {
        BuildCommandLine command;
        std::string reason;
        bool valid = ParseBuildCommandLine(c.arguments, command, reason);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(valid, *c.reason == 0);
    }
    BuildCommandLine command;
    std::string reason;
    // --no-typetrees clears typeTrees while --archive sets archive.
    ASSERT_TRUE(ParseBuildCommandLine({"--out", "o", "p", "--name", "N", "--archive", "--no-typetrees"}, command, reason));
    EXPECT_EQ(command.projectDir, "p");
    EXPECT_EQ(command.outDir, "o");
    EXPECT_EQ(command.name, "N");
    EXPECT_TRUE(command.archive);
    EXPECT_FALSE(command.typeTrees);
}

TEST(BuilderReferences, FileIDsAreZeroInsideTheFileAndExternalsInOrderOfFirstUse)
{
    ObjectLocations locations;
    locations.Add(-2, {"level0", 1, 1});
    locations.Add(-4, {"level0", 2, 4});
    int32_t asset = locations.AddOutside({"sharedassets0.assets", 7, 43});
    int32_t builtin = locations.AddOutside({"library/plorn default resources", 10202, 43});
    // Adding the same outside object again returns its existing ID.
    EXPECT_EQ(locations.AddOutside({"sharedassets0.assets", 7, 43}), asset);
    EXPECT_GT(asset, 0);
    EXPECT_NE(asset, builtin);

    // For level0 its own objects get file ID 0 with their path ID, and each other file gets the
    // next file ID at its first lookup: builtin is looked up before asset, so it gets 1 and asset
    // 2, and the repeat lookup keeps 1.
    FileReferenceMapping mapping(locations, "level0");
    struct Case
    {
        int32_t instanceID;
        int32_t fileID;
        int64_t pathID;
    };
    const Case cases[] = {{-4, 0, 2}, {builtin, 1, 10202}, {asset, 2, 7}, {builtin, 1, 10202}, {-2, 0, 1}};
    for (const Case& c : cases)
    {
        int32_t fileID = -1;
        int64_t pathID = -1;
        mapping.InstanceIDToFileAndPathID(c.instanceID, fileID, pathID);
        EXPECT_EQ(fileID, c.fileID) << c.instanceID;
        EXPECT_EQ(pathID, c.pathID) << c.instanceID;
    }
    // Externals follow the order of first lookup, so index 0 holds file ID 1.
    ASSERT_EQ(mapping.GetExternals().size(), 2u);
    EXPECT_EQ(mapping.GetExternals()[0].pathName, "library/plorn default resources");
    EXPECT_EQ(mapping.GetExternals()[0].guid[2], 14u);
    EXPECT_EQ(mapping.GetExternals()[1].pathName, "sharedassets0.assets");
    EXPECT_EQ(mapping.GetExternals()[1].guid[2], 0u);
    EXPECT_FALSE(mapping.HadUnknownReference());

    int32_t fileID = -1;
    int64_t pathID = -1;
    // An instance ID known to neither side gives file and path ID 0 and sets the unknown-reference
    // flag instead of failing.
    mapping.InstanceIDToFileAndPathID(12345, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    EXPECT_TRUE(mapping.HadUnknownReference());
}
} // namespace
