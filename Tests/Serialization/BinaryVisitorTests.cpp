/*
 * Round-trips structs through the binary write and read visitors and checks the stream itself: the
 * untagged byte layout, byte order under the swap option, and how pointers are stored with and
 * without a remapper. It also checks how reads that run past the object's range end. Each test
 * writes with WriteValue and reads with ReadValue from the support header, and the out-of-bounds
 * tests count logged messages through LogCapture.
 */
#include "SerializationTestSupport.h"
#include <gtest/gtest.h>

using namespace sertest;

namespace
{
// Maps instance IDs to (file ID, path ID) as instanceID = fileID * 1000 + pathID.
class ArithmeticRemapper : public PersistentPointerRemapper
{
public:
    // Inverse of InstanceIDToFileAndPathID for IDs whose path part is below 1000: file 2 and path
    // 17 give 2017, and the pair (0, 0) gives 0.
    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        return fileID == 0 && pathID == 0 ? 0 : int32_t(fileID * 1000 + pathID);
    }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        // Splits by integer division and remainder: 2017 becomes file 2, path 17, and 42 becomes
        // file 0, path 42.
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
    }
};

// Each pointer takes 12 bytes on the stream, an int32 followed by an int64, as the size checks
// below rely on.
struct WithPointers
{
    PPtr<Object> single;
    std::vector<PPtr<Object>> many;
    PLORN_DECLARE_SERIALIZE_STRUCT(WithPointers)
};
template <class TransferFunction> void WithPointers::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(single, "single");
    transfer.Transfer(many, "many");
}
struct Small
{
    uint8_t a = 1;
    std::vector<int16_t> v{-1, 2};
    bool b = true;
    PLORN_DECLARE_SERIALIZE_STRUCT(Small)
};
template <class TransferFunction> void Small::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(a, "a");
    // Pads after the one-byte a to a 4-byte boundary, which gives the three zero bytes after the 1
    // in the expected layout.
    transfer.Align();
    transfer.Transfer(v, "v");
    transfer.Transfer(b, "b");
}
} // namespace

TEST(BinaryVisitorTest, EveryKindOfFieldReadsBackIdentically)
{
    Everything written = Everything::Sample();
    // The source's block size, including 0, must not change what is read, and the whole stream
    // must be consumed each time.
    for (size_t blockSize : {0u, 8u, 16u, 4096u})
    {
        SCOPED_TRACE(blockSize);
        std::vector<uint8_t> bytes = WriteValue(written);
        Everything read;
        // ReadValue returns the reader's end position, so equality with the size means every
        // written byte was read.
        EXPECT_EQ(ReadValue(read, bytes, 0, blockSize), bytes.size());
        EXPECT_TRUE(read == written);
    }
}

TEST(BinaryVisitorTest, SwappedStreamsReadBackThroughTheSwappingReader)
{
    Everything written = Everything::Sample();
    std::vector<uint8_t> native = WriteValue(written);
    std::vector<uint8_t> swapped = WriteValue(written, kTransferSwapEndianess);
    ASSERT_EQ(native.size(), swapped.size());
    // The lengths are equal but the bytes differ, so the swap changes byte order and not layout.
    EXPECT_NE(native, swapped);
    // The first int32 after the flag bytes (s16 at offset 4) is stored big-endian.
    EXPECT_EQ(swapped[4], uint8_t(uint16_t(written.s16) >> 8));
    Everything read;
    EXPECT_EQ(ReadValue(read, swapped, kTransferSwapEndianess), swapped.size());
    EXPECT_TRUE(read == written);
}

TEST(BinaryVisitorTest, StreamLayoutIsUntaggedWithCountsAndPadding)
{
    Small small;
    std::vector<uint8_t> bytes = WriteValue(small);
    // The bytes are a, three padding bytes, the int32 element count 2, the int16 elements -1 and 2
    // in little-endian order, and then b as one byte with no trailing padding.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 2, 0, 1}));
}

TEST(BinaryVisitorTest, PointersAreInstanceIDsWithoutThePersistentOption)
{
    WithPointers written;
    written.single = PPtr<Object>::FromInstanceID(-12);
    written.many = {PPtr<Object>::FromInstanceID(4), PPtr<Object>::FromInstanceID(0)};
    std::vector<uint8_t> bytes = WriteValue(written);
    // single takes 12 bytes, the element count 4, and the two elements 24.
    ASSERT_EQ(bytes.size(), 12u + 4u + 24u);
    int32_t first;
    int64_t path;
    std::memcpy(&first, bytes.data(), 4);
    std::memcpy(&path, bytes.data() + 4, 8);
    // Without kTransferPersistentFile the instance ID itself, here a negative one, goes into the
    // int32 and the int64 stays 0.
    EXPECT_EQ(first, -12);
    EXPECT_EQ(path, 0);
    WithPointers read;
    ReadValue(read, bytes);
    EXPECT_EQ(read.single.GetInstanceID(), -12);
    ASSERT_EQ(read.many.size(), 2u);
    EXPECT_EQ(read.many[0].GetInstanceID(), 4);
}

TEST(BinaryVisitorTest, PersistentPointersGoThroughTheRemapper)
{
    ArithmeticRemapper remapper;
    WithPointers written;
    written.single = PPtr<Object>::FromInstanceID(2017);
    written.many = {PPtr<Object>::FromInstanceID(42)};
    std::vector<uint8_t> bytes = WriteValue(written, kTransferPersistentFile, &remapper);
    int32_t fileID;
    int64_t pathID;
    std::memcpy(&fileID, bytes.data(), 4);
    std::memcpy(&pathID, bytes.data() + 4, 8);
    // The remapper splits 2017 into file 2 and path 17 on writing and joins them back on reading.
    EXPECT_EQ(fileID, 2);
    EXPECT_EQ(pathID, 17);
    WithPointers read;
    ReadValue(read, bytes, kTransferPersistentFile, 0, &remapper);
    EXPECT_EQ(read.single.GetInstanceID(), 2017);
    EXPECT_EQ(read.many[0].GetInstanceID(), 42);
}

TEST(BinaryVisitorTest, CorruptElementCountGivesOneOutOfBoundsMessageAndAnEmptyContainer)
{
    // A count too large for the 12-byte range, the largest int32 and a negative count must all be
    // rejected.
    for (int32_t count : {1000, 0x7FFFFFFF, -3})
    {
        SCOPED_TRACE(count);
        // The object's 12 bytes lie inside a longer file.
        std::vector<uint8_t> bytes(64, 0);
        std::memcpy(bytes.data(), &count, 4);
        std::vector<int32_t> values{5};
        std::vector<std::string> strings{"x"};
        LogCapture log;
        // rangeSize 12 limits the object to the first 12 bytes although the buffer holds 64, so
        // the check must use the object's range and not the buffer's size.
        ReadValue(values, bytes, 0, 0, nullptr, 12);
        // The element the vector held before is cleared, not kept, when the count is rejected.
        EXPECT_TRUE(values.empty());
        ReadValue(strings, bytes, 0, 0, nullptr, 12);
        EXPECT_TRUE(strings.empty());
        EXPECT_EQ(log.Count(kOutOfBounds), 2); // one per read
    }
}

TEST(BinaryVisitorTest, TruncatedObjectReadsZerosAfterTheEnd)
{
    Everything written = Everything::Sample();
    std::vector<uint8_t> bytes = WriteValue(written);
    LogCapture log;
    Everything read;
    read.text = "keep";
    // Only the first 30 bytes form the object. Fields beyond them read as zeros, text is emptied
    // despite its earlier value, and the whole read logs one message.
    ReadValue(read, bytes, 0, 0, nullptr, 30);
    EXPECT_EQ(read.s32, written.s32); // inside the bytes
    EXPECT_EQ(read.d, 0.0);           // at offset 32: past the end
    EXPECT_TRUE(read.text.empty());
    EXPECT_EQ(log.Count(kOutOfBounds), 1);
}
