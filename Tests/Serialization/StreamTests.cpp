/*
 * Tests the block-cached stream layer. CachedReader reads through a block source
 * (MemoryBlockSource in memory, FileBlockSource on disk) in fixed-size blocks, and CachedWriter
 * writes through a MemoryBlockSink. Reads are checked against the source bytes at every block
 * boundary, for direct bulk reads, for alignment and for range overruns. A failed read logs one
 * corruption message and makes later reads deliver zeros. The file-source tests count block
 * requests and system reads to show read-ahead. Temporary files carry the process ID in their
 * names and are deleted by each file test.
 */
#include "Serialization/Streams/CachedReader.h"
#include "Serialization/Streams/CachedWriter.h"
#include "Serialization/Streams/FileBlockSource.h"
#include "SerializationTestSupport.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>

using namespace sertest;

namespace
{
// Byte i holds (i*7+3) mod 256, so neighbouring bytes differ and any shifted read shows up. For
// example, i=36 gives 255 and i=37 gives 262 mod 256 = 6.
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

std::string TempPath(const char* name)
{
    // The process ID keeps test runs in separate processes from writing the same file.
    return (std::filesystem::temp_directory_path() /
            (std::string("plorn_streams_") + std::to_string(getpid()) + name))
        .string();
}

// A temporary file holding bytes; returns its path.
std::string WriteTempFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = TempPath(name);
    // The stream is closed by its destructor when the function returns, so the data is flushed
    // before the caller opens the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}
} // namespace

TEST(CachedReaderTest, ReadStraddlingTwoBlocksEqualsReadInsideOneBlock)
{
    std::vector<uint8_t> bytes = Counting(64);
    // Starts 0 to 56 with 16-byte blocks. Any start whose remainder mod 16 is above 8 straddles
    // two blocks; for example, start 12 reads bytes 12 to 19 across blocks 0 and 1.
    for (size_t offset = 0; offset + 8 <= 64; ++offset)
    {
        SCOPED_TRACE(offset);
        MemoryBlockSource small(bytes.data(), bytes.size(), 16);
        // No block size is passed here, so this source is the reference to compare against.
        MemoryBlockSource whole(bytes.data(), bytes.size());
        CachedReader a, b;
        a.InitRead(small, offset, 64 - offset);
        b.InitRead(whole, offset, 64 - offset);
        uint64_t va = 0, vb = 0;
        a.Read(&va, 8);
        b.Read(&vb, 8);
        EXPECT_EQ(va, vb);
        // EndRead returns the position reached, which is the start plus the 8 bytes read.
        EXPECT_EQ(a.EndRead(), offset + 8);
        EXPECT_FALSE(a.HasFailed());
    }
}

TEST(CachedReaderTest, ReadDirectAcrossManyBlocksMatchesTheSource)
{
    std::vector<uint8_t> bytes = Counting(1000);
    for (size_t start : {0u, 3u, 16u, 37u})
        for (size_t size : {0u, 1u, 15u, 16u, 17u, 100u, 900u})
        {
            // Packs both loop values into one trace: start 37 with size 100 shows as 370100.
            SCOPED_TRACE(start * 10000 + size);
            MemoryBlockSource source(bytes.data(), bytes.size(), 16);
            CachedReader reader;
            reader.InitRead(source, 0, bytes.size());
            reader.Seek(start);
            std::vector<uint8_t> out(size);
            // Sizes cover empty, one byte, under one block, exactly one block, one over, and many
            // blocks. The largest case, 37+900=937, stays below 1000, so the byte after the direct
            // read always exists.
            reader.ReadDirect(out.data(), size);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + long(start)));
            uint8_t next = 0;
            reader.Read(&next, 1);
            EXPECT_EQ(next, bytes[start + size]);
            EXPECT_FALSE(reader.HasFailed());
        }
}

TEST(CachedReaderTest, ReadPastTheEndOfTheRangeLogsOnceAndDeliversZerosAfterwards)
{
    std::vector<uint8_t> bytes = Counting(64);
    LogCapture log;
    MemoryBlockSource source(bytes.data(), bytes.size(), 16, "data/level0");
    CachedReader reader;
    // The range runs from 8 to 20. Two 4-byte reads reach 16, so the following 8-byte read would
    // end at 24.
    reader.InitRead(source, 8, 12);
    uint32_t v = 0;
    reader.Read(&v, 4);
    reader.Read(&v, 4);
    uint64_t wide = 0xFFFF;
    reader.Read(&wide, 8); // passes the range end (20) by 4
    EXPECT_EQ(wide, 0u);
    EXPECT_TRUE(reader.HasFailed());
    // Even bytes that exist in the range now read as zeros.
    reader.Seek(8);
    // The reader stays failed after seeking back, so even bytes that exist read as zero. EndRead
    // adds no second message, and the message names the source's path.
    reader.Read(&v, 4);
    EXPECT_EQ(v, 0u);
    reader.EndRead();
    std::vector<std::string> messages = log.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The file 'data/level0' is corrupted! Remove it and launch plorn again!\n"
                           "[Position out of bounds!]");
}

TEST(CachedReaderTest, EachFailedConditionLogsItsOwnMessage)
{
    std::vector<uint8_t> bytes = Counting(32);
    LogCapture log;
    MemoryBlockSource source(bytes.data(), bytes.size(), 16);
    CachedReader reader;
    // Range 16 to 56 over a 32-byte source. A 30-byte direct read ends at 46, past the source but
    // inside the range, and the whole output is zeroed rather than partly filled.
    reader.InitRead(source, 16, 40); // the range claims more than the source holds
    std::vector<uint8_t> out(30, 0xAA);
    reader.ReadDirect(out.data(), 30); // passes the file's end but not the range's end
    EXPECT_EQ(log.Count(kOutOfBounds), 1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));

    CachedReader before;
    // A second reader with range 16 to 24 seeks to 12, inside the source but before its start. It
    // logs its own message, bringing the total to two.
    before.InitRead(source, 16, 8);
    before.Seek(12);
    uint32_t v = 1;
    before.Read(&v, 4); // before the range's start, inside the source
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(log.Count(kOutOfBounds), 2);
}

TEST(CachedReaderTest, AlignMovesToTheNextMultipleOfFourAcrossBlocks)
{
    std::vector<uint8_t> bytes = Counting(64);
    MemoryBlockSource source(bytes.data(), bytes.size(), 16);
    CachedReader reader;
    reader.InitRead(source, 0, 64);
    uint8_t b = 0;
    for (size_t i = 0; i < 13; ++i)
        reader.Read(&b, 1);
    // After 13 one-byte reads the position is 13, and Align moves to 16, the first byte of block
    // 1.
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 16u);
    reader.Read(&b, 1);
    EXPECT_EQ(b, bytes[16]);
    // Reading one byte leaves the position at 17, and the first Align goes to 20. The second Align
    // changes nothing because 20 is already a multiple of four.
    reader.Align();
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 20u);
}

TEST(CachedWriterTest, WritesAcrossBlocksAndCompletesAtTheWrittenSize)
{
    std::vector<uint8_t> expected = Counting(203);
    std::vector<uint8_t> bytes;
    MemoryBlockSink sink(bytes, 16);
    CachedWriter writer;
    writer.InitWrite(sink);
    // The writes end at 3, then 16 (the block end), then 166 (spanning blocks 1 to 10), then 203,
    // which leaves the last block with 11 of its 16 bytes.
    writer.Write(expected.data(), 3);
    writer.Write(expected.data() + 3, 13); // ends exactly at the block end
    writer.Write(expected.data() + 16, 150);
    writer.Write(expected.data() + 166, 37);
    EXPECT_EQ(writer.GetPosition(), 203u);
    // CompleteWriting flushes the partly filled last block. The sink ends with exactly 203 bytes,
    // without padding to the block size.
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(bytes, expected);
}

TEST(CachedWriterTest, AStringOfThreeCharactersAtTheEndIsPaddedWithOneZero)
{
    std::string text = "abc";
    std::vector<uint8_t> bytes = WriteValue(text);
    ASSERT_EQ(bytes.size(), 8u);
    // Four length bytes hold 3 in little-endian order, then the three characters, then one zero
    // that brings 7 bytes up to the next multiple of four, 8.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0}));
}

TEST(BlockSourceBaseTest, GetAddressOfMemoryIsRefusedByTheBases)
{
    // Both subclasses implement only the required overrides, so GetAddressOfMemory comes from the
    // bases, which return null and log one message each.
    struct Source : CacheReaderBase
    {
        bool DirectRead(void*, size_t, size_t) override { return false; }
        void LockCacheBlock(int64_t, uint8_t**, uint8_t**) override {}
        void UnlockCacheBlock(int64_t) override {}
        size_t GetCacheSize() const override { return 4; }
        std::string GetPathName() const override { return ""; }
        size_t GetFileLength() const override { return 0; }
    } source;
    struct Sink : CacheWriterBase
    {
        void LockCacheBlock(int64_t, uint8_t**, uint8_t**) override {}
        void UnlockCacheBlock(int64_t) override {}
        size_t GetCacheSize() const override { return 4; }
        std::string GetPathName() const override { return ""; }
        bool CompleteWriting(size_t) override { return false; }
    } sink;
    LogCapture log;
    EXPECT_EQ(source.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Count("GetAddressOfMemory called on CacheReaderBase which does not support it"), 1);
    EXPECT_EQ(log.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1);
}

TEST(FileBlockSourceTest, ReadsBlocksWithReadAheadAndBulkDataDirectly)
{
    // 3*7168+1000 = 22504 bytes, which gives four blocks of the reported cache size with a short
    // last block of 1000 bytes.
    const size_t kSize = 7168 * 3 + 1000;
    std::vector<uint8_t> bytes = Counting(kSize);
    std::string path = WriteTempFile("blocks", bytes);
    FileBlockSource source;
    ASSERT_TRUE(source.Open(path));
    EXPECT_EQ(source.GetFileLength(), kSize);
    EXPECT_EQ(source.GetCacheSize(), 7168u);

    CachedReader reader;
    reader.InitRead(source, 0, kSize);
    // Block 0 is read and block 1 is requested ahead.
    EXPECT_EQ(source.GetBlockReadCount(), 2);
    std::vector<uint8_t> out(kSize);
    reader.Read(out.data(), 7166);
    // Blocks 0 and 1 came in with one system read.
    EXPECT_EQ(source.GetSystemReadCount(), 1);
    // Bytes 7166 to 7173 cross the block boundary at 7168. Block 1 is already in memory, so no new
    // system read happens.
    reader.Read(out.data() + 7166, 8);        // straddles blocks 0 and 1: block 1 was read ahead
    EXPECT_EQ(source.GetBlockReadCount(), 3); // and block 2 is now requested ahead
    EXPECT_EQ(source.GetSystemReadCount(), 1);
    // Reads the remaining 22504-7174 = 15330 bytes in bulk, ending exactly at the file size.
    reader.ReadDirect(out.data() + 7174, kSize - 7174);
    EXPECT_EQ(reader.EndRead(), kSize);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(out, bytes);
    std::remove(path.c_str());
}

// Blocks locked in any order, including the short last block and blocks whose read-ahead slot is busy,
// hold exactly the file's bytes.
TEST(FileBlockSourceTest, BlocksLockedInAnyOrderHoldTheFileBytes)
{
    const size_t kBlock = 7168;
    const size_t kSize = kBlock * 4 + 123;
    std::vector<uint8_t> bytes = Counting(kSize);
    std::string path = WriteTempFile("random_blocks", bytes);
    FileBlockSource source;
    ASSERT_TRUE(source.Open(path));
    // Every block holds 7168 bytes except block 4, which starts at 28672 and holds 28795-28672 =
    // 123 bytes.
    auto expectBlock = [&](int64_t block, uint8_t* begin, uint8_t* end)
    {
        size_t position = size_t(block) * kBlock;
        size_t length = std::min(kBlock, kSize - position);
        ASSERT_EQ(size_t(end - begin), length) << "block " << block;
        EXPECT_TRUE(std::equal(begin, end, bytes.begin() + std::ptrdiff_t(position))) << "block " << block;
    };
    // The order revisits blocks 3 and 4 and also moves backwards, so blocks come from both earlier
    // reads and fresh ones.
    const int64_t order[] = {3, 4, 2, 0, 3, 1, 4, 3};
    for (int64_t block : order)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        source.LockCacheBlock(block, &begin, &end);
        expectBlock(block, begin, end);
        source.UnlockCacheBlock(block);
    }
    // Two blocks locked at once: the second cannot take the first's slot, and the read-ahead has nowhere to
    // go.
    uint8_t* begin1 = nullptr;
    uint8_t* end1 = nullptr;
    uint8_t* begin3 = nullptr;
    uint8_t* end3 = nullptr;
    // Both blocks stay locked at the same time, and they are unlocked in reverse order.
    source.LockCacheBlock(1, &begin1, &end1);
    source.LockCacheBlock(3, &begin3, &end3);
    expectBlock(1, begin1, end1);
    expectBlock(3, begin3, end3);
    source.UnlockCacheBlock(3);
    source.UnlockCacheBlock(1);
    // Past the end: an empty block, no read.
    int reads = source.GetSystemReadCount();
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // Block 5 would start at 5*7168 = 35840, beyond the 28795-byte file. It yields an empty range
    // and causes no system read.
    source.LockCacheBlock(5, &begin, &end);
    EXPECT_EQ(begin, end);
    EXPECT_EQ(source.GetSystemReadCount(), reads);
    std::remove(path.c_str());
}

TEST(FileBlockSourceTest, DirectReadPastTheEndIsRefused)
{
    std::vector<uint8_t> bytes = Counting(100);
    std::string path = WriteTempFile("short", bytes);
    FileBlockSource source;
    ASSERT_TRUE(source.Open(path));
    LogCapture log;
    std::vector<uint8_t> out(60);
    // The arguments are a start position of 50 and a size of 60. Since 100-50 = 50 is less than
    // 60, the read is refused with the logged condition.
    EXPECT_FALSE(source.DirectRead(out.data(), 50, 60));
    EXPECT_EQ(log.Count("m_FileSize - position < size"), 1);
    // From position 40, 100-40 = 60 is not less than 60, so the read succeeds and ends exactly at
    // the last byte.
    EXPECT_TRUE(source.DirectRead(out.data(), 40, 60));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 40));
    std::remove(path.c_str());
}
