/*
 * Checks the shared buffer of NUL-terminated common strings: known entries sit at fixed offsets,
 * and the lookup returns an entry's offset for an exact match by content and -1 otherwise.
 */
#include "Serialization/TypeTree/CommonStrings.h"
#include <cstring>
#include <gtest/gtest.h>

TEST(CommonStrings, OffsetsAreFixedByTheFileFormat)
{
    struct Case
    {
        uint32_t offset;
        const char* text;
    };
    // Offsets are byte positions in the buffer, and the last case, at 1042, is the offset
    // kEmptyCommonStringOffset names.
    const Case cases[] = {{0, "AABB"},          {49, "Array"},         {55, "Base"},
                          {222, "int"},          {427, "m_Name"},       {718, "PPtr<Transform>"},
                          {814, "SInt64"},       {884, "Transform"},    {934, "unsigned int"},
                          {997, "Vector3f"},     {1015, "m_ScriptingClassIdentifier"},
                          {1042, ""}};
    const char* buffer = GetCommonStringBuffer();
    for (const Case& c : cases)
    {
        EXPECT_STREQ(buffer + c.offset, c.text) << c.offset;
        EXPECT_EQ(FindCommonStringOffset(c.text), int32_t(c.offset)) << c.text;
    }
    EXPECT_EQ(kEmptyCommonStringOffset, 1042u);
}

TEST(CommonStrings, EveryEntryIsFoundAndOthersAreNot)
{
    const char* buffer = GetCommonStringBuffer();
    int entries = 0;
    // Walks the buffer entry by entry; each entry ends at its NUL, so the next one starts strlen
    // plus one bytes later, and the walk counts 100 entries.
    for (uint32_t offset = 0; offset < kCommonStringBufferSize; offset += uint32_t(strlen(buffer + offset)) + 1)
    {
        std::string copy(buffer + offset); // a different pointer with the same content
        EXPECT_EQ(FindCommonStringOffset(copy.c_str()), int32_t(offset)) << copy;
        EXPECT_EQ(FindCommonStringOffset(buffer + offset), int32_t(offset));
        ++entries;
    }
    EXPECT_EQ(entries, 100);
    EXPECT_EQ(FindCommonStringOffset("m_LocalPosition"), -1);
    // A prefix and a suffix of Transform are not entries, because matching is on whole entries
    // only.
    EXPECT_EQ(FindCommonStringOffset("Transfor"), -1);
    EXPECT_EQ(FindCommonStringOffset("ransform"), -1) << "a pointer into the middle of an entry is not an entry";
}
