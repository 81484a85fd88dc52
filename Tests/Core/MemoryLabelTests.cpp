/*
 * Checks the memory label table: fixed names at known indices, a non-empty name other than Custom
 * for every built-in label, uniqueness of those names, Custom for indices past the built-ins, and
 * which labels count as temporary. The TempLabels and RegularLabels entries at indices 0 and 4 act
 * as group markers in the table.
 */
#include "Core/Memory/MemoryLabel.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(MemoryLabel, BuiltInNamesByIndex)
{
    EXPECT_STREQ(GetMemoryLabelName(0), "TempLabels");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempAlloc), "TempAlloc");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempJobAlloc), "TempJobAlloc");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempOverflow), "TempOverflow");
    EXPECT_STREQ(GetMemoryLabelName(4), "RegularLabels");
    EXPECT_STREQ(GetMemoryLabelName(kMemNewDelete), "NewDelete");
    EXPECT_STREQ(GetMemoryLabelName(kMemManager), "Manager");
    EXPECT_STREQ(GetMemoryLabelName(18), "Particles");
    EXPECT_STREQ(GetMemoryLabelName(19), "Texture");
    EXPECT_STREQ(GetMemoryLabelName(kMemSerialization), "Serialization");
    EXPECT_STREQ(GetMemoryLabelName(kMemBaseObject), "BaseObject");
    EXPECT_STREQ(GetMemoryLabelName(57), "Profiler");
    EXPECT_STREQ(GetMemoryLabelName(kMemString), "String");
    EXPECT_STREQ(GetMemoryLabelName(kMemPoolAlloc), "PoolAlloc");
    EXPECT_STREQ(GetMemoryLabelName(kMemTypeTree), "TypeTree");
    EXPECT_STREQ(GetMemoryLabelName(84), "GPUMemory");
    EXPECT_STREQ(GetMemoryLabelName(86), "WebRequest");
    EXPECT_STREQ(GetMemoryLabelName(90), "EditorGui");
}

TEST(MemoryLabel, EveryBuiltInLabelHasADistinctNameAndCustomLabelsAreCustom)
{
    std::set<std::string> names;
    // Uniqueness is shown by the set ending up with as many names as there are built-in labels.
    for (MemoryLabel label = 0; label < kMemBuiltinLabelCount; ++label)
    {
        std::string name = GetMemoryLabelName(label);
        EXPECT_FALSE(name.empty()) << label;
        EXPECT_NE(name, "Custom") << label;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), size_t(kMemBuiltinLabelCount));
    // Indices 122 and 633, and even 5000 beyond the 634 limit checked below, all report Custom
    // instead of failing.
    EXPECT_STREQ(GetMemoryLabelName(122), "Custom");
    EXPECT_STREQ(GetMemoryLabelName(633), "Custom");
    EXPECT_STREQ(GetMemoryLabelName(5000), "Custom");
    EXPECT_EQ(kMemFirstCustomLabel + kMemMaxCustomAllocators, 634);
}

TEST(MemoryLabel, TemporaryAndRegularLabels)
{
    // Only the three labels after the TempLabels marker are temporary; the marker itself, the
    // RegularLabels marker and the default label are not.
    EXPECT_FALSE(IsTemporaryMemoryLabel(kMemTempLabels));
    EXPECT_TRUE(IsTemporaryMemoryLabel(kMemTempAlloc));
    EXPECT_TRUE(IsTemporaryMemoryLabel(kMemTempJobAlloc));
    EXPECT_TRUE(IsTemporaryMemoryLabel(kMemTempOverflow));
    EXPECT_FALSE(IsTemporaryMemoryLabel(kMemRegularLabels));
    EXPECT_FALSE(IsTemporaryMemoryLabel(kMemDefault));
}
