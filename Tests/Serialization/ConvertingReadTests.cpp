/*
 * Reads data written with one struct layout into another through the converting reader, which
 * follows the stored TypeTree built from the old layout. The tests cover conversions between
 * primitives, fields found out of order or under a renamed name, and fields that keep their
 * defaults when missing or not convertible. They also check the conversion table itself, a root
 * with another name and a corrupt element count. ReadConverted drives the reader and reports how
 * far it read and how often it skipped array elements.
 */
#include "SerializationTestSupport.h"
#include <gtest/gtest.h>

using namespace sertest;

namespace
{
// The stored layout: its TypeTree and its bytes are what the reader is given.
struct OldLayout
{
    int32_t a = 0;
    int64_t big = 0;
    bool flag = false;
    std::vector<std::string> names;
    std::string oldName;
    float lost = 0;
    Vector3f v{0, 0, 0};
    std::vector<int32_t> ints;
    PLORN_DECLARE_SERIALIZE_STRUCT(OldLayout)
};
template <class TransferFunction> void OldLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(a, "a");
    transfer.Transfer(big, "big");
    transfer.Transfer(flag, "flag");
    // Pads after the one-byte flag so that names starts at offset 16, with a at 0, big at 4 and
    // flag at 12; the corrupt-count test writes at that offset.
    transfer.Align();
    transfer.Transfer(names, "names");
    transfer.Transfer(oldName, "oldName");
    transfer.Transfer(lost, "lost");
    transfer.Transfer(v, "v");
    transfer.Transfer(ints, "ints");
}

// The same data as the class has it now: a is a float, big an int, flag a UInt16, oldName renamed to
// newName, lost removed, added new, and the order of v and names swapped.
struct NewLayout
{
    float a = -1;
    int32_t big = 77;
    uint16_t flag = 9;
    Vector3f v{0, 0, 0};
    std::vector<std::string> names;
    std::string newName;
    int32_t added = 1234;
    std::vector<int32_t> ints;
    PLORN_DECLARE_SERIALIZE_STRUCT(NewLayout)
};
template <class TransferFunction> void NewLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(a, "a");
    transfer.Transfer(big, "big");
    // Unlike OldLayout there is no Align here; the stored tree decides where each field lies, as
    // the reordered v shows.
    transfer.Transfer(flag, "flag");
    transfer.Transfer(v, "v");
    transfer.Transfer(names, "names");
    transfer.Transfer(newName, "newName");
    transfer.Transfer(added, "added");
    transfer.Transfer(ints, "ints");
}

// The sample has a 64-bit value above the int32 range, an empty string among the names, and a
// non-zero lost value that the new layout drops.
OldLayout SampleOld()
{
    OldLayout old;
    old.a = -7;
    old.big = 0x123456789ll;
    old.flag = true;
    old.names = {"alpha", "b", "", "delta", "epsilon!"};
    old.oldName = "renamed";
    old.lost = 3.5f;
    old.v = Vector3f(1, 2, 3);
    old.ints = {4, 5, 6};
    return old;
}
} // namespace

TEST(ConvertingReadTest, ChangedFieldsAreConvertedKeptOrFoundUnderTheirOldNames)
{
    OldLayout old = SampleOld();
    TypeTree tree = BuildTree(old);
    RenamedFieldTable renames;
    // A rename is keyed by the stored type name, the old field name and the new one.
    renames.Add("OldLayout", "oldName", "newName");
    // The same results must hold for native and byte-swapped streams.
    for (uint32_t options : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(options);
        std::vector<uint8_t> bytes = WriteValue(old, options);
        NewLayout now;
        ConvertedRead info = ReadConverted(now, tree, bytes, options, &renames);
        EXPECT_EQ(now.a, -7.0f);        // int -> float
        EXPECT_EQ(now.big, 77);         // SInt64 is never converted: the value stays
        EXPECT_EQ(now.flag, 1);         // bool -> UInt16
        EXPECT_EQ(now.v.z, 3.0f);       // found although the order changed
        EXPECT_EQ(now.names, old.names);
        EXPECT_EQ(now.newName, "renamed");
        EXPECT_EQ(now.added, 1234);     // missing from the stored data
        EXPECT_EQ(now.ints, old.ints);
        // The reader must never go beyond the written bytes.
        EXPECT_LE(info.highestPosition, bytes.size());
        // Elements of variable size are positioned from the cached element: each is skipped once.
        EXPECT_EQ(info.elementSkips, int64_t(old.names.size() - 1));
    }
}

TEST(ConvertingReadTest, TheGlobalRenameTableAppliesToDerivedNamesAsRegistered)
{
    OldLayout old = SampleOld();
    TypeTree tree = BuildTree(old);
    std::vector<uint8_t> bytes = WriteValue(old);
    NewLayout before;
    // Without a rename, newName has no stored counterpart and stays empty.
    ReadConverted(before, tree, bytes);
    EXPECT_EQ(before.newName, "");
    AddRenamedField("OldLayout", "oldName", "newName");
    NewLayout after;
    ReadConverted(after, tree, bytes);
    EXPECT_EQ(after.newName, "renamed");
    // The table is global, so it is cleared to keep this rename out of the other tests.
    GetRenamedFieldTable().Clear();
}

TEST(ConvertingReadTest, IdenticalLayoutReadsLikeTheBinaryReader)
{
    Everything written = Everything::Sample();
    TypeTree tree = BuildTree(written);
    std::vector<uint8_t> bytes = WriteValue(written);
    Everything read;
    // With block size 16 the converting reader must read exactly what was written and stop at the
    // last byte.
    ConvertedRead info = ReadConverted(read, tree, bytes, 0, nullptr, 16);
    EXPECT_TRUE(read == written);
    EXPECT_EQ(info.highestPosition, bytes.size());
}

TEST(ConvertingReadTest, TheConversionTableHas75EntriesWithLowBitAndBoolRules)
{
    // FindConversion takes the stored type first: SInt64 to int and float to int have no entry,
    // while float and double convert both ways.
    EXPECT_EQ(GetConversionCount(), 75);
    EXPECT_EQ(FindConversion("SInt64", "int"), nullptr);
    EXPECT_EQ(FindConversion("float", "int"), nullptr);
    EXPECT_NE(FindConversion("float", "double"), nullptr);
    EXPECT_NE(FindConversion("double", "float"), nullptr);

    // In these cases SInt8 0xFF becomes UInt16 0xFFFF, so signed sources are sign-extended, and
    // unsigned int 0xFFFFFFFF stays 0xFFFFFFFF as SInt64. UInt16 0x1234 keeps only its low byte
    // 0x34 as UInt8. Any non-zero value, such as UInt16 0x0100, becomes bool 1, and bool 7 becomes
    // int 1.
    struct Case
    {
        const char* stored;
        std::vector<uint8_t> bytes;
        const char* requested;
        uint64_t expected; // low bits of the converted value
        size_t size;
    } cases[] = {
        {"UInt8", {200}, "SInt8", 0xC8, 1},
        {"SInt8", {0xFF}, "UInt16", 0xFFFF, 2},
        {"SInt8", {0xFF}, "UInt64", ~0ull, 8},
        {"int", {0xFF, 0xFF, 0xFF, 0xFF}, "UInt64", ~0ull, 8},
        {"unsigned int", {0xFF, 0xFF, 0xFF, 0xFF}, "SInt64", 0xFFFFFFFFull, 8},
        {"UInt16", {0x34, 0x12}, "UInt8", 0x34, 1},
        {"UInt16", {0, 1}, "bool", 1, 1},
        {"bool", {7}, "int", 1, 4},
        {"UInt64", {0, 0, 0, 0, 1, 0, 0, 0}, "bool", 1, 1},
        {"SInt16", {0xFE, 0xFF}, "int", 0xFFFFFFFE, 4},
    };
    // Each case builds a root with one child of the stored type and byte size and reads it through
    // the returned conversion into a zeroed uint64. Only the requested type's bytes are compared.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.stored) + " -> " + c.requested);
        TypeTree tree;
        tree.SetType(0, "S");
        tree.SetName(0, "Base");
        int child = tree.AddChild(0);
        tree.SetType(child, c.stored);
        tree.SetName(child, "value");
        tree.Node(child).m_ByteSize = int32_t(c.bytes.size());
        MemoryBlockSource source(c.bytes.data(), c.bytes.size());
        ConvertingReadVisitor reader(0, tree, source, 0, c.bytes.size());
        ConversionFunction conversion = nullptr;
        reader.BeginTransfer("Base", "S", &conversion, true);
        // The root is entered first; the child, whose stored type differs from the requested one,
        // must report kNeedsConversion and supply a function.
        ASSERT_EQ(reader.BeginTransfer("value", c.requested, &conversion, false), ConvertingReadVisitor::kNeedsConversion);
        ASSERT_NE(conversion, nullptr);
        uint64_t value = 0;
        conversion(&value, reader);
        reader.EndTransfer();
        // For 8 bytes the full mask is taken directly, because shifting 1 by 64 bits is undefined.
        uint64_t mask = c.size == 8 ? ~0ull : ((1ull << (c.size * 8)) - 1);
        EXPECT_EQ(value & mask, c.expected);
    }
    // int -> float
    TypeTree tree;
    tree.SetName(0, "Base");
    int child = tree.AddChild(0);
    tree.SetType(child, "int");
    tree.SetName(child, "value");
    tree.Node(child).m_ByteSize = 4;
    int32_t stored = -3;
    MemoryBlockSource source(reinterpret_cast<const uint8_t*>(&stored), 4);
    ConvertingReadVisitor reader(0, tree, source, 0, 4);
    // Here the conversion happens inside Transfer itself, with no function pointer requested.
    reader.BeginTransfer("Base", "", nullptr, true);
    float f = 0;
    reader.Transfer(f, "value");
    EXPECT_EQ(f, -3.0f);
}

TEST(ConvertingReadTest, ARootWithAnotherNameIsReportedAndReadingContinues)
{
    int32_t value = 5;
    TypeTree tree = BuildTree(value);
    std::vector<uint8_t> bytes = WriteValue(value);
    MemoryBlockSource source(bytes.data(), bytes.size());
    LogCapture log;
    ConvertingReadVisitor reader(0, tree, source, 0, bytes.size());
    // The root name differs from the stored Base; the reader logs the mismatch once and still
    // reads fields.
    EXPECT_EQ(reader.BeginTransfer("Other", "int", nullptr, true), ConvertingReadVisitor::kReadFields);
    EXPECT_EQ(log.Count("name != m_OldBaseType.Name ()"), 1);
}

TEST(ConvertingReadTest, ACorruptStoredCountGivesOneOutOfBoundsMessage)
{
    OldLayout old = SampleOld();
    TypeTree tree = BuildTree(old);
    std::vector<uint8_t> bytes = WriteValue(old);
    // A count of 0x40000000 names cannot fit in the object's bytes.
    int32_t huge = 0x40000000;
    std::memcpy(bytes.data() + 16, &huge, 4); // the names count
    bytes.resize(bytes.size() + 64, 0);       // the object lies inside a longer source
    // The block size is 64, and the reader's range ends 64 bytes before the source does, so the
    // check must use the range.
    MemoryBlockSource source(bytes.data(), bytes.size(), 64);
    LogCapture log;
    NewLayout now;
    ConvertingReadVisitor reader(0, tree, source, 0, bytes.size() - 64);
    reader.BeginTransfer("Base", "OldLayout", nullptr, true);
    now.Transfer(reader);
    reader.EndTransfer();
    // The rejected count leaves names empty, and the whole read logs a single message.
    EXPECT_TRUE(now.names.empty());
    EXPECT_EQ(log.Count(kOutOfBounds), 1);
}
