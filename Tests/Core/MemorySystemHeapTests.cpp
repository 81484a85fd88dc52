/*
 * Tests the system heap allocator and the address bitmap it uses to recognise its own blocks. The
 * AddressBitmap tests check table sizes per level, the table bytes that Set creates and Clear
 * releases as paths are shared or emptied, and the refusal of addresses outside the covered range.
 * The SystemHeapAllocator tests read the header words just below each returned pointer and follow
 * the statistics through allocation and release. They also check that Contains and TryDeallocate
 * accept only live block starts, and that Reallocate keeps contents across sizes and alignments.
 */
#include "Core/Memory/AddressBitmap.h"
#include "Core/Memory/HeapBlockHeader.h"
#include "Core/Memory/SystemHeapAllocator.h"
#include "Core/Memory/SystemMemory.h"
#include "MemoryTestSupport.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using MemoryTest::IsAligned;

namespace
{
// Reads a 32-bit word at a byte offset from a pointer; memcpy keeps the read valid when that
// address is not 4-byte aligned.
uint32_t Word(const void* pointer, ptrdiff_t offset)
{
    uint32_t value;
    memcpy(&value, static_cast<const char*>(pointer) + offset, sizeof(value));
    return value;
}

// Bytes of one complete path through the bitmap: the leaf table plus one table at every inner
// level. This is what the first Set into an empty bitmap creates and what the last Clear on that
// path releases.
size_t AllTableBytes()
{
    size_t bytes = AddressBitmap::LeafTableBytes();
    for (int level = 0; level < AddressBitmap::InnerLevelCount(); ++level)
        bytes += AddressBitmap::InnerTableBytes(level);
    return bytes;
}
} // namespace

// The level count and the per-level sizes depend on pointer width, so each branch pins its own
// tables; the leaf size is shared by both.
TEST(MemoryAddressBitmap, TablesCoverTheUserAddressSpace)
{
#if UINTPTR_MAX > 0xFFFFFFFFu
    ASSERT_EQ(AddressBitmap::InnerLevelCount(), 5);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(0), 257u * 8);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(1), 257u * 8);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(2), 129u * 8);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(3), 129u * 8);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(4), 33u * 8);
#else
    ASSERT_EQ(AddressBitmap::InnerLevelCount(), 3);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(0), 516u);
    EXPECT_EQ(AddressBitmap::InnerTableBytes(2), 132u);
#endif
    EXPECT_EQ(AddressBitmap::LeafTableBytes(), 68u);
}

TEST(MemoryAddressBitmap, SetTestClearWithCountersAndTableFreeing)
{
    AddressBitmap bitmap;
    size_t created = 0;
    // a and b share a leaf word, c shares only the leaf table, and far shares nothing below the
    // root, so each Set below creates a different amount of table bytes.
    const uintptr_t a = 0x10;
    const uintptr_t b = 0x20;              // same leaf word as a
    const uintptr_t c = uintptr_t(0x1230); // same leaf table, other word
#if UINTPTR_MAX > 0xFFFFFFFFu
    const uintptr_t far = uintptr_t(0x7FFF12345670); // top of the 47-bit space: other tables all the way
#else
    const uintptr_t far = uintptr_t(0xFFFF0010);
#endif
    // Set reports through created the bytes of the tables it had to build; the first Set into an
    // empty bitmap builds the full path.
    ASSERT_TRUE(bitmap.Set(a, created));
    EXPECT_EQ(created, AllTableBytes());
    // b, and then c, reuse a's tables, so nothing new is created.
    ASSERT_TRUE(bitmap.Set(b, created));
    EXPECT_EQ(created, 0u);
    ASSERT_TRUE(bitmap.Set(c, created));
    EXPECT_EQ(created, 0u);
    // far shares only the level-0 table with a, so every other table on its path is new.
    ASSERT_TRUE(bitmap.Set(far, created));
    EXPECT_EQ(created, AllTableBytes() - AddressBitmap::InnerTableBytes(0));

    EXPECT_TRUE(bitmap.Test(a));
    EXPECT_TRUE(bitmap.Test(b));
    EXPECT_TRUE(bitmap.Test(c));
    EXPECT_TRUE(bitmap.Test(far));
    // 0x30 lies in a's tables but was never set; far + 16 is a neighbour of far that was not set
    // either.
    EXPECT_FALSE(bitmap.Test(0x30));
    EXPECT_FALSE(bitmap.Test(far + 16));

    // Clear returns the bytes of the tables it released: far's private path goes, and the shared
    // root stays.
    EXPECT_EQ(bitmap.Clear(far), AllTableBytes() - AddressBitmap::InnerTableBytes(0));
    EXPECT_FALSE(bitmap.Test(far));
    // a and b clear to zero bytes because c still keeps the leaf table and everything above it
    // alive.
    EXPECT_EQ(bitmap.Clear(a), 0u);
    EXPECT_EQ(bitmap.Clear(b), 0u);
    EXPECT_TRUE(bitmap.Test(c));
    // The last address of the path frees every table.
    EXPECT_EQ(bitmap.Clear(c), AllTableBytes());
    EXPECT_FALSE(bitmap.Test(c));
    // Set again after everything went away.
    ASSERT_TRUE(bitmap.Set(c, created));
    EXPECT_EQ(created, AllTableBytes());
    EXPECT_EQ(bitmap.Clear(c), AllTableBytes());
}

#if UINTPTR_MAX > 0xFFFFFFFFu
TEST(MemoryAddressBitmap, AddressesBeyondTheCoveredRangeAreRefused)
{
    AddressBitmap bitmap;
    size_t created = 0;
    // 1 << 50 lies above the covered range: Set fails without building any table, and Test reports
    // the address as unset.
    EXPECT_FALSE(bitmap.Set(uintptr_t(1) << 50, created));
    EXPECT_EQ(created, 0u);
    EXPECT_FALSE(bitmap.Test(uintptr_t(1) << 50));
}
#endif

TEST(MemorySystemHeap, HeaderLayoutPaddingAndSize)
{
    SystemHeapAllocator heap("TEST_HEAP");
    void* p = heap.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 16));
    // For 100 bytes at alignment 16, p sits 16 bytes above raw. The padding word at p - 8 holds 16
    // - 4 = 12, and the size word at p - 4 holds 100 shifted up by one with the low bit set.
    unsigned char* raw = static_cast<unsigned char*>(HeapBlockRaw(p));
    ASSERT_EQ(static_cast<unsigned char*>(p) - raw, 16);
    // 0xAA from raw up to the padding length word, which holds p - 4 - raw.
    for (unsigned char* at = raw; at < static_cast<unsigned char*>(p) - 8; ++at)
        EXPECT_EQ(*at, 0xAA);
    EXPECT_EQ(Word(p, -8), 12u);
    EXPECT_EQ(Word(p, -4), (100u << 1) | 1u);
    EXPECT_EQ(heap.GetPtrSize(p), 100u);
    heap.Deallocate(p);

    // At alignment 64 the gap depends on where the raw block lands, so the padding word is
    // compared with the actual distance and with the 12-byte minimum.
    void* aligned = heap.Allocate(10, 64);
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(IsAligned(aligned, 64));
    unsigned char* alignedRaw = static_cast<unsigned char*>(HeapBlockRaw(aligned));
    EXPECT_EQ(Word(aligned, -8), uint32_t(static_cast<unsigned char*>(aligned) - 4 - alignedRaw));
    EXPECT_GE(Word(aligned, -8), 12u);
    EXPECT_EQ(heap.GetPtrSize(aligned), 10u);
    heap.Deallocate(aligned);
}

TEST(MemorySystemHeap, StatisticsAndBookkeepingFollowTheBlocksAndTables)
{
    SystemHeapAllocator heap("TEST_HEAP");
    EXPECT_GT(heap.GetIdentifier(), 0u);
    EXPECT_STREQ(heap.GetName(), "TEST_HEAP");
    void* p = heap.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 100u);
    // Each block reserves 19 bytes beyond its size: 100 gives 119, and 50 more gives 119 + 69 =
    // 188. Bookkeeping is those 19 bytes per block plus the bitmap path built for the first block.
    EXPECT_EQ(heap.GetReservedMemorySize(), 119u);
    EXPECT_EQ(heap.GetBookkeepingMemorySize(), 19u + AllTableBytes());
    void* q = heap.Allocate(50, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 150u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 188u);
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 150u);
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 50u);
    // The peak keeps the highest allocated total, 150, after frees.
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), 150u);
    heap.Deallocate(q);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    // Releasing the last block clears its bitmap entry, which frees every table, so bookkeeping
    // falls to zero.
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetBookkeepingMemorySize(), 0u);
}

TEST(MemorySystemHeap, ContainsOnlyLiveBlockStarts)
{
    SystemHeapAllocator heap("TEST_HEAP");
    std::vector<void*> blocks;
    // 200 blocks of 16, 23, 30 and onward (16 + 7i) bytes spread over many bitmap entries.
    for (int i = 0; i < 200; ++i)
        blocks.push_back(heap.Allocate(16 + i * 7, 16));
    // foreign comes straight from SystemAllocate, so it never enters the heap's bitmap.
    void* foreign = SystemAllocate(64);
    for (void* p : blocks)
    {
        EXPECT_TRUE(heap.Contains(p));
        // Contains accepts only the exact pointer returned: addresses one or sixteen bytes into a
        // live block are refused.
        EXPECT_FALSE(heap.Contains(static_cast<char*>(p) + 1));
        EXPECT_FALSE(heap.Contains(static_cast<char*>(p) + 16));
    }
    EXPECT_FALSE(heap.Contains(foreign));
    EXPECT_FALSE(heap.Contains(nullptr));
    for (void* p : blocks)
        EXPECT_TRUE(heap.TryDeallocate(p));
    for (void* p : blocks)
        EXPECT_FALSE(heap.Contains(p));
    // foreign is refused and not released, so it still goes back through SystemFree.
    EXPECT_FALSE(heap.TryDeallocate(foreign));
    SystemFree(foreign);
    EXPECT_EQ(heap.GetBookkeepingMemorySize(), 0u);
}

TEST(MemorySystemHeap, ReallocateKeepsContentsAcrossSizesAndAlignments)
{
    SystemHeapAllocator heap("TEST_HEAP");
    // A null pointer makes Reallocate act as an allocation.
    unsigned char* p = static_cast<unsigned char*>(heap.Reallocate(nullptr, 64, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<unsigned char>(i);

    // Growing to 100000 bytes keeps the 64 bytes written above.
    p = static_cast<unsigned char*>(heap.Reallocate(p, 100000, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], i);
    EXPECT_EQ(heap.GetPtrSize(p), 100000u);
    EXPECT_TRUE(heap.Contains(p));

    // Raising the alignment to 256 moves the block and keeps its contents.
    p = static_cast<unsigned char*>(heap.Reallocate(p, 200, 256));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 256));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], i);

    // Back to a smaller alignment: the data moves down to the new offset intact.
    p = static_cast<unsigned char*>(heap.Reallocate(p, 40, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(p[i], i);
    // Reallocate replaces the block rather than adding one: still one allocation, now sized 40.
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 40u);
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetBookkeepingMemorySize(), 0u);
}

#if UINTPTR_MAX > 0xFFFFFFFFu
TEST(MemorySystemHeap, SizesAboveTwoGigabytesKeepTheirTopBit)
{
    // The header's size word loses bit 31 to the padded flag; the padding word carries it.
    unsigned char raw[64];
    // The layout is built over a 64-byte stack buffer aligned up to 16, so a size of 0xC0000010,
    // with bit 31 set, is tested without allocating it.
    uintptr_t base = AlignUpAddress(reinterpret_cast<uintptr_t>(raw), 16);
    void* p = HeapBlockLayout(reinterpret_cast<void*>(base), size_t(0xC0000010u), 16);
    // Both the size and the raw start come back from the header words alone.
    EXPECT_EQ(HeapBlockSize(p), size_t(0xC0000010u));
    EXPECT_EQ(HeapBlockRaw(p), reinterpret_cast<void*>(base));
}
#endif
