/*
 * Checks the static table of built-in resource rows and the BuiltinResourceTable built from it.
 * Fill sorts the entries by name, then class, and maps each one to an instance ID in the built-in
 * file. Lookups by class and name must match the class exactly. Before Fill, only some names are
 * searched for. Loading from a fixture file refuses an object of another class and logs a message
 * once per failed lookup.
 */
#include "Persistence/BuiltinResourceTable.h"
#include "PersistenceTestSupport.h"

#include <set>

namespace
{
using ptest::LogCapture;

class BuiltinResourceTableTest : public ptest::PersistenceTest
{
protected:
    void TearDown() override
    {
        GetBuiltinResourceTable().DestroyResources();
        GetBuiltinResourceTable() = BuiltinResourceTable();
        ptest::PersistenceTest::TearDown();
    }
};

TEST(BuiltinResourceRows, EveryNameAndClassPairIsUniqueAndPathIDsAreDistinct)
{
    std::set<std::pair<std::string, int32_t>> keys;
    std::set<int64_t> pathIDs;
    for (const BuiltinResourceRow& row : GetBuiltinResourceRows())
    {
        // insert returns false in .second for a duplicate, and the offending value is streamed
        // into the failure message.
        EXPECT_TRUE(keys.insert({row.name, row.classID}).second) << row.name;
        EXPECT_TRUE(pathIDs.insert(row.pathID).second) << row.pathID;
    }
    // The row count is pinned, so adding or removing a row must update this number.
    EXPECT_EQ(GetBuiltinResourceRows().size(), 66u);
    ASSERT_NE(FindBuiltinResourceRow("Arial.ttf", 128), nullptr);
    EXPECT_EQ(FindBuiltinResourceRow("Arial.ttf", 128)->pathID, 10102);
    EXPECT_EQ(FindBuiltinResourceRow("Arial.ttf", 21)->pathID, 10100);
    EXPECT_EQ(FindBuiltinResourceRow("GameSkin/textfield hover.png", 28)->pathID, 11026);
    // No row pairs Arial.ttf with class 43, so the lookup returns null.
    EXPECT_EQ(FindBuiltinResourceRow("Arial.ttf", 43), nullptr);
}

TEST_F(BuiltinResourceTableTest, FillSortsByNameThenClassAndPointsIntoTheBuiltinFile)
{
    BuiltinResourceTable& table = GetBuiltinResourceTable();
    EXPECT_FALSE(table.IsFilled());
    table.Fill();
    ASSERT_TRUE(table.IsFilled());
    const auto& entries = table.GetEntries();
    ASSERT_EQ(entries.size(), GetBuiltinResourceRows().size());
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const auto& a = entries[i - 1];
        const auto& b = entries[i];
        // Entries are ordered by name first and by class only between equal names.
        EXPECT_TRUE(a.name < b.name || (a.name == b.name && a.classID < b.classID)) << a.name << " / " << b.name;
    }
    for (const auto& entry : entries)
        EXPECT_EQ(entry.instanceID, Registry().InstanceIDFor(kBuiltinResourcesFilePath, entry.pathID));

    // The same name under two classes gives two different objects.
    EXPECT_NE(table.GetResourceInstanceID(128, "Arial.ttf"), 0);
    EXPECT_NE(table.GetResourceInstanceID(128, "Arial.ttf"), table.GetResourceInstanceID(21, "Arial.ttf"));
    // The class must match the row exactly: a base class finds nothing.
    EXPECT_EQ(table.GetResourceInstanceID(27, "Soft.psd"), 0);
    EXPECT_NE(table.GetResourceInstanceID(28, "Soft.psd"), 0);
}

TEST_F(BuiltinResourceTableTest, BeforeFillingOnlyTheEarlyNamesAreLookedUp)
{
    LogCapture log;
    EXPECT_EQ(GetBuiltinResource(28, "GameSkin/box.png"), nullptr);
    // This name is not looked up before Fill, so it returns null without logging anything.
    EXPECT_EQ(log.Count("could not be loaded"), 0);
    // An early name goes on to the search, which finds nothing in an empty table.
    EXPECT_EQ(GetBuiltinResource(28, "Soft.psd"), nullptr);
    EXPECT_EQ(log.Count("The resource Soft.psd could not be loaded from the resource file!"), 1);
}

TEST_F(BuiltinResourceTableTest, LoadsFromTheBuiltinFileAndRefusesAnObjectOfAnotherClass)
{
    ptest::FixtureFile file;
    file.Add<ptest::MonoScript>(12001);             // "GUISkin", a script row
    file.Add<ptest::TextAsset>(11998);              // "DeveloperConsole" row, but not a script in the file
    ASSERT_TRUE(file.Write(Path("builtin")));
    // Remapping the built-in path makes the loads read the fixture file written above.
    Registry().SetPathRemap(kBuiltinResourcesFilePath, Path("builtin"));
    FillBuiltinResourceTable();

    LogCapture log;
    Object* skin = GetBuiltinResource(115, "GUISkin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetClassID(), 115);
    EXPECT_EQ(skin->GetInstanceID(), GetBuiltinResourceInstanceID(115, "GUISkin"));
    // A second lookup returns the same loaded object instead of loading it again.
    EXPECT_EQ(GetBuiltinResource(115, "GUISkin"), skin);

    // The file holds a TextAsset where this script row points, so the lookup is refused and logged
    // once.
    EXPECT_EQ(GetBuiltinResource(115, "DeveloperConsole"), nullptr);
    EXPECT_EQ(GetBuiltinResource(43, "Cube.fbx"), nullptr); // not in the file
    EXPECT_EQ(log.Count("The resource DeveloperConsole could not be loaded from the resource file!"), 1);
    EXPECT_EQ(log.Count("The resource Cube.fbx could not be loaded from the resource file!"), 1);

    int32_t skinID = skin->GetInstanceID();
    // Destroying the resources unloads the loaded object and clears the table's entries.
    DestroyBuiltinResources();
    EXPECT_EQ(FindLoadedObject(skinID), nullptr);
    EXPECT_TRUE(GetBuiltinResourceTable().GetEntries().empty());
}
} // namespace
