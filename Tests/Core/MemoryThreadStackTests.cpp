/*
 * Tests ThreadStackAllocator, a bump allocator over one fixed block that puts a header before each
 * allocation and links it to the one before. Freeing the newest block lowers the top. Freeing an
 * inner block only marks it until the newest above it goes. Requests that do not fit go to the
 * allocator under the fallback label given to the constructor. FrameMaintenance grows the block to
 * cover the overflow peak once nothing is live, and SetBlockSize keeps live blocks with their
 * contents.
 */
#include "Core/Memory/ThreadStackAllocator.h"
#include "MemoryTestSupport.h"
#include <cstring>
#include <gtest/gtest.h>

using MemoryTest::EnsureManagerActive;
using MemoryTest::IsAligned;

namespace
{
constexpr size_t kKiB = 1024;
} // namespace

TEST(MemoryThreadStack, AllocationsBumpWithAHeaderAndKeepTheirAlignment)
{
    EnsureManagerActive();
    // A 4 KiB block; reserved equals the block size as soon as the stack is built.
    ThreadStackAllocator stack(4 * kKiB, kMemTempOverflow, "TEST_STACK");
    EXPECT_EQ(stack.GetReservedMemorySize(), 4 * kKiB);
    char* a = static_cast<char*>(stack.Allocate(10, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 64));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(stack.IsInsideBlock(a));
    EXPECT_TRUE(IsAligned(a, 16));
    EXPECT_TRUE(IsAligned(b, 64));
    // b starts beyond a's 10 bytes because b's header and the 64-byte alignment come between them.
    EXPECT_GT(b, a + 10);
    ThreadStackAllocator::Header header;
    // The header sits just below the pointer. sizeAndFreed holds the size shifted up by one, and
    // its low bit stays clear while the block is live.
    memcpy(&header, b - ThreadStackAllocator::kHeaderSize, sizeof(header));
    // PreviousAllocation follows the link in each header; the oldest block has none.
    EXPECT_EQ(stack.PreviousAllocation(b), a);
    EXPECT_EQ(stack.PreviousAllocation(a), nullptr);
    EXPECT_EQ(header.sizeAndFreed, 100u << 1);
    EXPECT_EQ(stack.GetPtrSize(a), 10u);
    EXPECT_EQ(stack.GetPtrSize(b), 100u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 2u);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 110u);
    // Bookkeeping is one header per live block.
    EXPECT_EQ(stack.GetBookkeepingMemorySize(), 2 * ThreadStackAllocator::kHeaderSize);
    EXPECT_TRUE(stack.Contains(a));
    EXPECT_TRUE(stack.Contains(b));
    // Freeing in reverse order pops both blocks; the peak keeps 110.
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetBookkeepingMemorySize(), 0u);
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 110u);
    // Empty again: the next allocation starts where the first did.
    EXPECT_EQ(stack.Allocate(10, 16), a);
    stack.Deallocate(a);
}

TEST(MemoryThreadStack, OutOfOrderFreesMarkInnerBlocksAndPopWithTheNewest)
{
    EnsureManagerActive();
    ThreadStackAllocator stack(4 * kKiB, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(32, 16));
    char* b = static_cast<char*>(stack.Allocate(32, 16));
    char* c = static_cast<char*>(stack.Allocate(32, 16));
    char* d = static_cast<char*>(stack.Allocate(32, 16));
    ASSERT_TRUE(a && b && c && d);

    // Inner blocks are only marked: the top stays behind d.
    stack.Deallocate(b);
    stack.Deallocate(c);
    // Only a and d count as live once b and c are marked.
    EXPECT_EQ(stack.GetNumberOfAllocations(), 2u);
    // The top is still above d, so e lands above it.
    char* e = static_cast<char*>(stack.Allocate(32, 16));
    EXPECT_GT(e, d);
    stack.Deallocate(e);

    // Freeing the newest pops it and every older block already freed, down to a.
    stack.Deallocate(d);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);
    // The top fell back to where b began, so the next request of the same size gets b's address.
    EXPECT_EQ(stack.Allocate(32, 16), b);
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    // With nothing live an address inside the block is not claimed.
    EXPECT_FALSE(stack.Contains(b));
}

TEST(MemoryThreadStack, RequestsThatDoNotFitGoToTheFallbackLabel)
{
    EnsureManagerActive();
    MemoryAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    ThreadStackAllocator stack(4 * kKiB, kMemTempOverflow, "TEST_STACK");
    // 3000 bytes leave too little of the 4096 for another 2000, so the next request goes to the
    // fallback allocator.
    void* inside = stack.Allocate(3000, 16);
    ASSERT_TRUE(stack.IsInsideBlock(inside));
    void* big = stack.Allocate(2000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.IsInsideBlock(big));
    EXPECT_TRUE(overflow->Contains(big));
    // The stack still claims the fallback block and knows its size; overflow bytes count the
    // requested 2000.
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_EQ(stack.GetPtrSize(big), 2000u);
    EXPECT_EQ(stack.GetOverflowBytes(), 2000u);
    // Reallocating a fallback block stays with the fallback and follows the size.
    big = stack.Reallocate(big, 2500, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(overflow->Contains(big));
    EXPECT_EQ(stack.GetOverflowBytes(), 2500u);
    EXPECT_EQ(stack.GetPeakOverflowBytes(), 2500u);
    // TryDeallocate hands the block back to the fallback; the current overflow drops to zero while
    // the peak keeps 2500.
    EXPECT_TRUE(stack.TryDeallocate(big));
    EXPECT_FALSE(overflow->Contains(big));
    EXPECT_EQ(stack.GetOverflowBytes(), 0u);
    EXPECT_EQ(stack.GetPeakOverflowBytes(), 2500u);
    stack.Deallocate(inside);
}

TEST(MemoryThreadStack, ReallocateInPlaceForTheNewestAndForShrinking)
{
    EnsureManagerActive();
    ThreadStackAllocator stack(4 * kKiB, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    // a is filled so its contents can be checked after each move.
    memset(a, 0x42, 100);
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    // The newest block grows where it is.
    EXPECT_EQ(stack.Reallocate(b, 1000, 16), b);
    EXPECT_EQ(stack.GetPtrSize(b), 1000u);
    // Allocated counts a's 100 bytes plus b's new 1000.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1100u);
    // An inner block shrinks where it is...
    EXPECT_EQ(stack.Reallocate(a, 50, 16), a);
    EXPECT_EQ(stack.GetPtrSize(a), 50u);
    // ...but growing it moves it above the newest, with its contents.
    char* moved = static_cast<char*>(stack.Reallocate(a, 200, 16));
    ASSERT_NE(moved, nullptr);
    // The moved copy lands above b's 1000 bytes and the header that follows them.
    EXPECT_GE(moved, b + 1000 + ThreadStackAllocator::kHeaderSize);
    // Only 50 bytes are checked, since a was shrunk to 50 before the move.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(moved[i], 0x42);
    // A misaligned block for the new alignment moves too.
    char* realigned = static_cast<char*>(stack.Reallocate(moved, 100, 1024));
    // A 1024-byte alignment is not met at the current address, so the block moves again.
    EXPECT_TRUE(IsAligned(realigned, 1024));
    // Growing the newest past the end of the block goes to the fallback.
    char* outside = static_cast<char*>(stack.Reallocate(realigned, 8 * kKiB, 16));
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(stack.IsInsideBlock(outside));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(outside[i], 0x42);
    stack.Deallocate(outside);
    // The slots left behind by the moves need no free of their own: freeing outside and b empties
    // the stack.
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(MemoryThreadStack, ShrinkingTheNewestInPlaceLowersTheTop)
{
    EnsureManagerActive();
    ThreadStackAllocator stack(4 * kKiB, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(1000, 16));
    EXPECT_EQ(stack.Reallocate(a, 10, 16), a);
    char* b = static_cast<char*>(stack.Allocate(10, 16));
    // a + 32: a's 10 bytes round up to 16, then b's header follows, then b is pushed up to a
    // 16-byte boundary.
    EXPECT_EQ(b, a + 32);
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    // The peak keeps the 1000 bytes held before the shrink.
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 1000u);
}

// The largest request that fits an empty stack: its header and its size rounded up to the alignment end
// exactly at the block end, one byte more goes to the fallback.
TEST(MemoryThreadStack, TheLastByteOfTheBlockIsUsableAtEveryAlignment)
{
    EnsureManagerActive();
    struct Case
    {
        size_t blockSize;
        size_t alignment;
        size_t largestFit;
    };
    // Alignment 16 rounds sizes to multiples of 16, so a 4100-byte block tops out at 4080 like a
    // 4096-byte one. At alignment 1 or 4 the four extra bytes become usable, giving 4092.
    // Alignments 1 and 8 give the same 4088 in a 4096-byte block.
    const Case cases[] = {
        {4096, 16, 4080}, {4096, 8, 4088}, {4096, 1, 4088},
        {4100, 16, 4080}, {4100, 1, 4092}, {4100, 4, 4092},
    };
    for (const Case& c : cases)
    {
        // SCOPED_TRACE labels any failure with the case being run.
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << " alignment " << c.alignment);
        ThreadStackAllocator stack(c.blockSize, kMemTempOverflow, "TEST_STACK");
        void* fits = stack.Allocate(c.largestFit, c.alignment);
        EXPECT_TRUE(stack.IsInsideBlock(fits));
        stack.Deallocate(fits);
        void* tooBig = stack.Allocate(c.largestFit + 1, c.alignment);
        EXPECT_FALSE(stack.IsInsideBlock(tooBig));
        // Overflow bytes count the request itself, not a rounded size.
        EXPECT_EQ(stack.GetOverflowBytes(), c.largestFit + 1);
        stack.Deallocate(tooBig);
        EXPECT_TRUE(stack.IsEmpty());
    }
}

TEST(MemoryThreadStack, ABlockBeyondFourGigabytesIsRefusedAndEverythingFallsBack)
{
    EnsureManagerActive();
    // A 5 GiB block is refused: the block size and reserved stay zero, and every request goes to
    // the fallback.
    ThreadStackAllocator stack(size_t(5) << 30, kMemTempOverflow, "TEST_STACK");
    EXPECT_EQ(stack.GetBlockSize(), 0u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 0u);
    void* pointer = stack.Allocate(64, 16);
    ASSERT_NE(pointer, nullptr);
    EXPECT_FALSE(stack.IsInsideBlock(pointer));
    EXPECT_EQ(stack.GetOverflowBytes(), 64u);
    stack.Deallocate(pointer);
    EXPECT_EQ(stack.GetOverflowBytes(), 0u);
}

TEST(MemoryThreadStack, GrowsBetweenFramesToTheOverflowPeak)
{
    EnsureManagerActive();
    {
        // Overflowed by at most 512 KiB: 512 KiB becomes 1 MiB.
        ThreadStackAllocator stack(512 * kKiB, kMemTempOverflow, "TEST_STACK");
        // a fits, but 300 + 212 KiB plus headers exceeds 512 KiB. So b and c overflow, and the
        // overflow peak is 212 + 300 = 512 KiB.
        void* a = stack.Allocate(300 * kKiB, 16);
        void* b = stack.Allocate(212 * kKiB, 16);
        void* c = stack.Allocate(300 * kKiB, 16);
        EXPECT_TRUE(stack.IsInsideBlock(a));
        EXPECT_FALSE(stack.IsInsideBlock(b));
        EXPECT_FALSE(stack.IsInsideBlock(c));
        EXPECT_EQ(stack.GetPeakOverflowBytes(), 512 * kKiB);
        // Nothing happens while something is live or overflowed.
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), 512 * kKiB);
        stack.Deallocate(c);
        stack.Deallocate(b);
        // b and c are gone but a is still live, so the size stays.
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), 512 * kKiB);
        stack.Deallocate(a);
        stack.FrameMaintenance(false);
        // With nothing live, the block grows to 512 + 512 = 1024 KiB and the peak is reset, so a
        // repeat call keeps the size.
        EXPECT_EQ(stack.GetBlockSize(), 1024 * kKiB);
        EXPECT_EQ(stack.GetReservedMemorySize(), 1024 * kKiB);
        EXPECT_EQ(stack.GetPeakOverflowBytes(), 0u);
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), 1024 * kKiB);
    }
    {
        // Overflowed by 700 KiB: 512 KiB becomes 2 MiB.
        ThreadStackAllocator stack(512 * kKiB, kMemTempOverflow, "TEST_STACK");
        void* a = stack.Allocate(700 * kKiB, 16);
        EXPECT_EQ(stack.GetOverflowBytes(), 700 * kKiB);
        stack.Deallocate(a);
        stack.FrameMaintenance(true);
        // 512 + 700 = 1212 KiB is rounded up to 2048 KiB, after which the 700 KiB request fits
        // inside.
        EXPECT_EQ(stack.GetBlockSize(), 2048 * kKiB);
        void* fits = stack.Allocate(700 * kKiB, 16);
        EXPECT_TRUE(stack.IsInsideBlock(fits));
        stack.Deallocate(fits);
    }
    {
        // Beyond 1 MiB the size grows in 1 MiB steps: 1 MiB + 2.5 MiB overflow becomes 4 MiB.
        ThreadStackAllocator stack(1024 * kKiB, kMemTempOverflow, "TEST_STACK");
        void* a = stack.Allocate(2560 * kKiB, 16);
        stack.Deallocate(a);
        stack.FrameMaintenance(false);
        // 1024 + 2560 = 3584 KiB, rounded up to the next whole MiB, gives 4096 KiB.
        EXPECT_EQ(stack.GetBlockSize(), 4096 * kKiB);
    }
}

TEST(MemoryThreadStack, SetBlockSizeKeepsLiveContents)
{
    EnsureManagerActive();
    ThreadStackAllocator stack(4 * kKiB, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(64, 16));
    strcpy(a, "first");
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    strcpy(b, "second");
    // The gap between a and b is kept to check that their relative layout survives the resize.
    ptrdiff_t distance = b - a;
    stack.SetBlockSize(256 * kKiB);
    EXPECT_EQ(stack.GetBlockSize(), 256 * kKiB);
    EXPECT_EQ(stack.GetReservedMemorySize(), 256 * kKiB);
    // The blocks may have moved with the contents; walk them from the newest.
    ASSERT_FALSE(stack.IsEmpty());
    // A fresh allocation gives a newest block to walk back from.
    char* top = static_cast<char*>(stack.Allocate(16, 16));
    char* newB = stack.PreviousAllocation(top);
    ASSERT_NE(newB, nullptr);
    char* newA = stack.PreviousAllocation(newB);
    ASSERT_NE(newA, nullptr);
    EXPECT_EQ(newB - newA, distance);
    EXPECT_STREQ(newA, "first");
    EXPECT_STREQ(newB, "second");
    stack.Deallocate(top);
    stack.Deallocate(newB);
    stack.Deallocate(newA);
    EXPECT_TRUE(stack.IsEmpty());
    // Too small for the live blocks: refused.
    char* c = static_cast<char*>(stack.Allocate(1000, 16));
    // 100 bytes cannot hold the live 1000-byte block, so the size stays 256 KiB.
    stack.SetBlockSize(100);
    EXPECT_EQ(stack.GetBlockSize(), 256 * kKiB);
    stack.Deallocate(c);
}
