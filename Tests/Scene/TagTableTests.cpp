/*
 * Checks TagTable lookups and logging. Built-in tags and layers sit at fixed numbers, and user
 * tags are numbered from 20000 in list order. Layer names come from the given list except slot 0,
 * and sorting layers are looked up by ID. Out-of-range layers and duplicate default registrations
 * each log a message.
 */
#include "../Serialization/SerializationTestSupport.h"
#include "Scene/TagManager.h"
#include "Scene/TagTable.h"
#include <gtest/gtest.h>

using sertest::LogCapture;

TEST(TagTable, BuiltInAndUserTagsAndLayers)
{
    TagTable table;
    std::vector<std::string> layers(32);
    // Slot 0 is not taken from the list; LayerToName(0) still returns "Default".
    layers[0] = "ignored: built-in";
    layers[9] = "Enemies";
    table.Rebuild({"Boss", "Pickup"}, layers,
                  {SortingLayerEntry{"Default", 0}, SortingLayerEntry{"Front", 77}});
    EXPECT_EQ(table.StringToTag("Player"), 6);
    EXPECT_EQ(table.StringToTag("Untagged"), 0);
    EXPECT_EQ(table.StringToTag("Boss"), 20000);
    EXPECT_EQ(table.StringToTag("Pickup"), 20001);
    // Tag lookup is case-sensitive.
    EXPECT_EQ(table.StringToTag("player"), -1);
    EXPECT_EQ(table.TagToString(20001), "Pickup");
    EXPECT_EQ(table.TagToString(4), "");
    EXPECT_EQ(table.LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(table.LayerToName(0), "Default");
    EXPECT_EQ(table.NameToLayer("Enemies"), 9);
    EXPECT_EQ(table.NameToLayer("Water"), 4);
    EXPECT_EQ(table.NameToLayer(""), -1);
    EXPECT_EQ(table.NameToLayer("Nope"), -1);
    EXPECT_EQ(table.GetSortingLayerName(0), "Default");
    EXPECT_EQ(table.GetSortingLayerName(77), "Front");
    EXPECT_EQ(table.GetSortingLayerName(5), "<unknown layer>");
}

TEST(TagTable, OutOfRangeLayersAndDuplicateBuiltIns)
{
    TagTable table;
    LogCapture log;
    EXPECT_EQ(table.LayerToName(32), "");
    EXPECT_EQ(log.Count("Layer index out of bounds"), 1);
    // Reusing a name and reusing a number each log their own message. Hero is not added as a tag.
    table.RegisterDefaultTag(9, "Player");
    EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1);
    table.RegisterDefaultTag(6, "Hero");
    EXPECT_EQ(log.Count("Default GameObject Tag for name: Hero already registered"), 1);
    table.RegisterDefaultLayer(7, "Water");
    EXPECT_EQ(log.Count("Default GameObject BitMask: Water already registered"), 1);
    table.RegisterDefaultLayer(4, "Lava");
    EXPECT_EQ(log.Count("Default GameObject BitMask for name: Lava already registered"), 1);
    EXPECT_EQ(table.StringToTag("Hero"), -1);
}
