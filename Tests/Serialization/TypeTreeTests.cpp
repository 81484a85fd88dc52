/*
 * Tests type trees and how they are built. TypeTreeBuilder builds a tree from a struct's Transfer
 * walk, with fixed node layouts for strings, vectors, maps, hashes, typeless data and streaming
 * info, plus node indices and byte offsets. Strings are interned against a common buffer. Trees
 * are read and written both as a flat blob and in the recursive encoding, in both byte orders, and
 * malformed or over-limit input is refused. The tests also check which node fields TypeTreesEqual
 * compares. Sample holds one field of each kind, BuildSample runs the builder over it, and
 * DescribeAll turns every node into text so two trees can be compared field by field.
 */
#include "Serialization/Transfer/SerializeMacros.h"
#include "Serialization/TypeTree/CommonStrings.h"
#include "Serialization/TypeTree/TypeTree.h"
#include <cstring>
#include <gtest/gtest.h>

namespace
{
// A struct whose walk covers the containers: strings, vectors, maps, pairs, pointers, typeless data.
struct Sample
{
    int32_t count = 0;
    std::string label;
    uint8_t flag = 0;
    std::vector<float> values;
    std::map<std::string, int32_t> table;
    Hash128 hash;
    std::vector<uint8_t> blob;
    StreamingInfo streamed;

    PLORN_DECLARE_SERIALIZE_STRUCT(Sample)
};

template <class TransferFunction> void Sample::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(count, "count");
    transfer.Transfer(label, "label");
    transfer.Transfer(flag, "flag", 0x100000);
    // This Align is what gives "flag" the align flag and the root the any-child-uses-align flag,
    // as checked below.
    transfer.Align();
    transfer.Transfer(values, "values");
    transfer.Transfer(table, "table");
    transfer.Transfer(hash, "hash");
    transfer.TransferTypelessData(blob, "blob", 0);
    transfer.Transfer(streamed, "streamed");
}

TypeTree BuildSample(uint32_t options = 0)
{
    TypeTree tree;
    Sample sample;
    // The builder receives the sample's address and size so it can record where each field lies
    // inside the struct, which ByteOffset later reports.
    TypeTreeBuilder builder(tree, options, &sample, sizeof(sample));
    builder.Transfer(sample, "Base");
    return tree;
}

// Includes the index and the full meta flags, which TypeTreesEqual does not fully compare, so
// equality under DescribeAll is stricter than TypeTreesEqual.
std::string Describe(const TypeTree& tree, int node)
{
    const TypeTreeNode& n = tree.Node(node);
    return std::string(tree.Type(node)) + " " + tree.Name(node) + " size=" + std::to_string(n.m_ByteSize) +
           " level=" + std::to_string(n.m_Level) + " array=" + std::to_string(n.m_IsArray) +
           " meta=" + std::to_string(n.m_MetaFlag) + " index=" + std::to_string(n.m_Index);
}

std::vector<std::string> DescribeAll(const TypeTree& tree)
{
    std::vector<std::string> out;
    for (int i = 0; i < tree.NodeCount(); ++i)
        out.push_back(Describe(tree, i));
    return out;
}
} // namespace

TEST(TypeTreeBuilder, ContainersFollowTheirFixedLayouts)
{
    TypeTree tree = BuildSample();
    int label = tree.FindNodeByPath("label");
    ASSERT_GE(label, 0);
    EXPECT_STREQ(tree.Type(label), "string");
    // Strings have a variable length, so their byte size is -1. The align flag on the inner Array
    // child is what marks the string node as having an aligned child.
    EXPECT_EQ(tree.Node(label).m_ByteSize, -1);
    EXPECT_TRUE(tree.Node(label).m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    int labelArray = tree.FindNodeByPath("label.Array");
    EXPECT_TRUE(tree.Node(labelArray).m_MetaFlag & kAlignBytesFlag);
    EXPECT_EQ(tree.Node(labelArray).m_IsArray, 1);
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("label.Array.data")), "char");
    EXPECT_EQ(tree.Node(tree.FindNodeByPath("label.Array.size")).m_ByteSize, 4);

    // The align after "flag" marks the root's last child.
    int flag = tree.FindNodeByPath("flag");
    EXPECT_TRUE(tree.Node(flag).m_MetaFlag & kAlignBytesFlag);
    EXPECT_TRUE(tree.Node(0).m_MetaFlag & kAnyChildUsesAlignBytesFlag);
    // count has no children, so it never gets the any-child flag.
    EXPECT_FALSE(tree.Node(tree.FindNodeByPath("count")).m_MetaFlag & kAnyChildUsesAlignBytesFlag);

    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("values")), "vector");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("table")), "map");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("table.Array.data")), "pair");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("table.Array.data.first")), "string");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("table.Array.data.second")), "int");

    int hash = tree.FindNodeByPath("hash");
    EXPECT_STREQ(tree.Type(hash), "Hash128");
    // A Hash128 is laid out as 16 one-byte children named bytes[0] to bytes[15], for a total size
    // of 16.
    EXPECT_EQ(tree.ChildCount(hash), 16);
    EXPECT_EQ(tree.Node(hash).m_ByteSize, 16);
    EXPECT_STREQ(tree.Name(tree.LastChild(hash)), "bytes[15]");

    int blob = tree.FindNodeByPath("blob");
    EXPECT_STREQ(tree.Type(blob), "TypelessData");
    EXPECT_EQ(tree.Node(blob).m_IsArray, 1);
    EXPECT_EQ(tree.Node(blob).m_ByteSize, -1);
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("blob.data")), "UInt8");
    EXPECT_TRUE(tree.Node(blob).m_MetaFlag & kAlignBytesFlag);

    int streamed = tree.FindNodeByPath("streamed");
    EXPECT_STREQ(tree.Type(streamed), "StreamingInfo");
    EXPECT_STREQ(tree.Name(tree.FindNodeByPath("streamed.offset")), "offset");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("streamed.size")), "unsigned int");
    EXPECT_STREQ(tree.Type(tree.FindNodeByPath("streamed.path")), "string");

    EXPECT_EQ(tree.FindNodeByPath("nothing"), -1);
    EXPECT_EQ(tree.FindNodeByPath("label.nothing"), -1);
}

TEST(TypeTreeBuilder, IndicesAndByteOffsets)
{
    TypeTree tree = BuildSample();
    for (int i = 0; i < tree.NodeCount(); ++i)
        EXPECT_EQ(tree.Node(i).m_Index, i) << "without option 0x20 every node is numbered in order";
    Sample sample;
    auto offsetInSample = [&](const void* field) {
        return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&sample));
    };
    EXPECT_EQ(tree.ByteOffset(tree.FindNodeByPath("count")), offsetInSample(&sample.count));
    EXPECT_EQ(tree.ByteOffset(tree.FindNodeByPath("values")), offsetInSample(&sample.values));
    // The offset is -1 for vector elements, since they are not stored inside the Sample struct.
    EXPECT_EQ(tree.ByteOffset(tree.FindNodeByPath("values.Array.data")), -1) << "elements live outside the object";

    // Under kTransferBuildingTypeTree the flag node gets index -1, and the next node takes the
    // number flag would have had.
    TypeTree flagged = BuildSample(kTransferBuildingTypeTree);
    int flag = flagged.FindNodeByPath("flag");
    EXPECT_EQ(flagged.Node(flag).m_Index, -1);
    EXPECT_EQ(flagged.Node(flag + 1).m_Index, flag) << "the counter does not advance for such a node";
}

TEST(TypeTree, StringsAreSharedWithTheCommonBufferOrStoredOnce)
{
    TypeTree tree;
    // Ids with the top bit set refer to the common buffer, at the offset held in the remaining
    // bits. Strings found there are never copied into the tree.
    EXPECT_EQ(uint32_t(tree.InternString("")), 0x80000000u + 0x412u);
    EXPECT_EQ(uint32_t(tree.InternString("int")), 0x80000000u + 222u);
    int32_t a = tree.InternString("m_LocalPosition");
    int32_t b = tree.InternString("m_LocalScale");
    // Each new string is stored once in the tree's own buffer with its terminator:
    // "m_LocalPosition" takes 15+1 bytes, so the next string starts at 16.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, int32_t(strlen("m_LocalPosition") + 1));
    EXPECT_EQ(tree.InternString("m_LocalPosition"), a);
    EXPECT_STREQ(tree.ResolveString(b), "m_LocalScale");
    // Offsets past either buffer resolve to the empty string rather than failing.
    EXPECT_STREQ(tree.ResolveString(12345), "");
    EXPECT_STREQ(tree.ResolveString(int32_t(0x80000000u + 5000u)), "");
}

TEST(TypeTree, BlobRoundTripsInBothByteOrders)
{
    TypeTree tree = BuildSample();
    for (bool swap : {false, true})
    {
        std::vector<uint8_t> bytes;
        tree.WriteTypeTree(bytes, swap);
        // Eight header bytes, 24 bytes per node, then the string buffer. Reading consumes exactly
        // that amount.
        EXPECT_EQ(bytes.size(), 8 + tree.NodeCount() * 24 + tree.StringBuffer().size());
        TypeTree read;
        const uint8_t* cursor = bytes.data();
        ASSERT_TRUE(read.ReadTypeTree(cursor, bytes.data() + bytes.size(), 17, swap));
        EXPECT_EQ(cursor, bytes.data() + bytes.size());
        EXPECT_TRUE(TypeTreesEqual(tree, read));
        EXPECT_EQ(DescribeAll(tree), DescribeAll(read));
    }
}

TEST(TypeTree, BlobOneByteShortIsRefused)
{
    TypeTree tree = BuildSample();
    std::vector<uint8_t> bytes;
    tree.WriteTypeTree(bytes, false);
    TypeTree read;
    const uint8_t* cursor = bytes.data();
    EXPECT_FALSE(read.ReadTypeTree(cursor, bytes.data() + bytes.size() - 1, 17, false));
    // A failed read leaves the cursor where it started.
    EXPECT_EQ(cursor, bytes.data()) << "a failed read does not advance";
}

TEST(TypeTree, BlobWithReferencesOutsideItsBuffersIsRefused)
{
    TypeTree tree = BuildSample();
    std::vector<uint8_t> good;
    tree.WriteTypeTree(good, false);
    struct Case
    {
        size_t nodeField; // byte offset inside a node
        uint32_t value;
    };
    const Case cases[] = {{4, 0x7FFFFFFFu}, {8, 0x80000000u + 1043u}, {4, uint32_t(tree.StringBuffer().size())}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        // Patches node 3, found at 8 + 24*3. The string offsets either point past the local buffer
        // (0x7FFFFFFF, or exactly its size, one past the last byte) or carry the top bit with an
        // offset outside the common buffer.
        memcpy(bytes.data() + 8 + 24 * 3 + c.nodeField, &c.value, 4);
        TypeTree read;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(read.ReadTypeTree(cursor, bytes.data() + bytes.size(), 17, false)) << c.value;
    }
    // A level jump of two is not a tree.
    std::vector<uint8_t> bytes = good;
    // Byte 2 of node 1 holds its level. Setting it to 3 places the node three levels below the
    // root at level 0, with no parent in between.
    bytes[8 + 24 * 1 + 2] = 3;
    TypeTree read;
    const uint8_t* cursor = bytes.data();
    EXPECT_FALSE(read.ReadTypeTree(cursor, bytes.data() + bytes.size(), 17, false));
}

TEST(TypeTree, RecursiveEncodingRoundTripsForEveryVersionThatUsesIt)
{
    TypeTree tree = BuildSample();
    // Each version listed is decoded by ReadTypeTree as the recursive form. Version 3 stores
    // neither indices nor meta flags, so its align bits are lost.
    for (int version : {2, 3, 4, 5, 6, 7, 8, 9, 11})
    {
        for (bool swap : {false, true})
        {
            std::vector<uint8_t> bytes;
            tree.WriteTypeTreeRecursive(bytes, version, swap);
            TypeTree read;
            const uint8_t* cursor = bytes.data();
            ASSERT_TRUE(read.ReadTypeTree(cursor, bytes.data() + bytes.size(), version, swap)) << version;
            EXPECT_EQ(cursor, bytes.data() + bytes.size());
            if (version == 3)
            {
                // Without meta flags the align markers are gone, so the layouts differ in that bit only.
                EXPECT_FALSE(TypeTreesEqual(tree, read));
                EXPECT_EQ(read.Node(1).m_Index, -1) << "version 3 stores no index";
                EXPECT_EQ(read.Node(1).m_MetaFlag, 0u) << "version 3 stores no meta flags";
            }
            else
            {
                EXPECT_TRUE(TypeTreesEqual(tree, read)) << version;
                // Apart from version 3, indices and meta flags survive too, which the DescribeAll
                // match confirms.
                EXPECT_EQ(DescribeAll(tree), DescribeAll(read)) << version;
            }
        }
    }
}

namespace
{
// Hand-written recursive node encoder for malformed inputs.
struct RecursiveWriter
{
    std::vector<uint8_t> bytes;
    void Str(const char* s) { bytes.insert(bytes.end(), s, s + strlen(s) + 1); }
    void I32(int32_t v)
    {
        uint8_t b[4];
        memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void Node(const char* type, const char* name, int32_t size, int32_t children)
    {
        Str(type);
        Str(name);
        I32(size);
        I32(0);  // index
        I32(0);  // array
        I32(1);  // version
        I32(0);  // meta
        I32(children);
    }
};
} // namespace

TEST(TypeTree, RecursiveRenamesSInt32AndUInt32)
{
    RecursiveWriter w;
    w.Node("Base", "Base", 8, 2);
    w.Node("SInt32", "a", 4, 0);
    w.Node("UInt32", "b", 4, 0);
    TypeTree read;
    const uint8_t* cursor = w.bytes.data();
    // When read as version 9, "SInt32" and "UInt32" come out as "int" and "unsigned int".
    ASSERT_TRUE(read.ReadTypeTree(cursor, w.bytes.data() + w.bytes.size(), 9, false));
    EXPECT_STREQ(read.Type(1), "int");
    EXPECT_STREQ(read.Type(2), "unsigned int");

    // The same layout built fresh with "int" and "unsigned int" compares equal.
    TypeTree fresh;
    fresh.SetType(0, "Base");
    fresh.SetName(0, "Base");
    fresh.Node(0).m_ByteSize = 8;
    int a = fresh.AddChild(0);
    fresh.SetType(a, "int");
    fresh.SetName(a, "a");
    fresh.Node(a).m_ByteSize = 4;
    int b = fresh.AddChild(0);
    fresh.SetType(b, "unsigned int");
    fresh.SetName(b, "b");
    fresh.Node(b).m_ByteSize = 4;
    EXPECT_TRUE(TypeTreesEqual(read, fresh));
}

TEST(TypeTree, RecursiveLimitsAreReported)
{
    struct Case
    {
        const char* what;
        RecursiveWriter writer;
    };
    std::vector<Case> cases;
    {
        RecursiveWriter w;
        // A child count of -1 and one of 5001 are both refused.
        w.Node("Base", "Base", 0, -1);
        cases.push_back({"negative child count", w});
    }
    {
        RecursiveWriter w;
        w.Node("Base", "Base", 0, 5001);
        cases.push_back({"too many children", w});
    }
    {
        RecursiveWriter w;
        // Levels 0 to 51 form a chain of 52 nodes, one level more than allowed.
        for (int level = 0; level <= 51; ++level)
            w.Node("Base", "x", 0, level == 51 ? 0 : 1);
        cases.push_back({"too deep", w});
    }
    for (Case& c : cases)
    {
        // These failures print the header message to standard output rather than through the log,
        // so stdout is captured for each case.
        testing::internal::CaptureStdout();
        TypeTree read;
        const uint8_t* cursor = c.writer.bytes.data();
        EXPECT_FALSE(read.ReadTypeTree(cursor, c.writer.bytes.data() + c.writer.bytes.size(), 9, false)) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Fatal error while reading file. Header is invalid!"), std::string::npos) << c.what;
    }
    // Exactly fifty levels below the root are allowed.
    RecursiveWriter w;
    // Levels 0 to 50 are 51 nodes, so fifty levels sit below the root.
    for (int level = 0; level <= 50; ++level)
        w.Node("Base", "x", 0, level == 50 ? 0 : 1);
    TypeTree read;
    const uint8_t* cursor = w.bytes.data();
    EXPECT_TRUE(read.ReadTypeTree(cursor, w.bytes.data() + w.bytes.size(), 9, false));
    // Truncated strings fail without reading past the end.
    RecursiveWriter t;
    // "Base" without its terminating NUL, so the string has no end inside the input.
    t.bytes = {'B', 'a', 's', 'e'};
    cursor = t.bytes.data();
    EXPECT_FALSE(read.ReadTypeTree(cursor, t.bytes.data() + t.bytes.size(), 9, false));
}

TEST(TypeTree, ComparisonLooksOnlyAtTheAlignFlagOfTheMetaFlags)
{
    TypeTree a = BuildSample();
    TypeTree b = BuildSample();
    int count = a.FindNodeByPath("count");
    // Meta bits 0x1, 0x40 and 0x8000 make no difference to equality, while the align flag does.
    b.Node(count).m_MetaFlag |= 0x1 | 0x40 | 0x8000;
    EXPECT_TRUE(TypeTreesEqual(a, b));
    b.Node(count).m_MetaFlag |= kAlignBytesFlag;
    EXPECT_FALSE(TypeTreesEqual(a, b));

    TypeTree c = BuildSample();
    // A different byte size, name or version on the same node, or one extra child deep in the
    // tree, each makes the trees unequal.
    c.Node(count).m_ByteSize = 8;
    EXPECT_FALSE(TypeTreesEqual(a, c));
    TypeTree d = BuildSample();
    d.SetName(count, "other");
    EXPECT_FALSE(TypeTreesEqual(a, d));
    TypeTree e = BuildSample();
    e.Node(count).m_Version = 2;
    EXPECT_FALSE(TypeTreesEqual(a, e));
    TypeTree f = BuildSample();
    f.AddChild(f.FindNodeByPath("streamed")); // appended as an extra last child deep in the tree
    EXPECT_FALSE(TypeTreesEqual(a, f));
}
