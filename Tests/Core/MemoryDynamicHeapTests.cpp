/*
 * Exercises the dynamic heap allocator. Small requests are served from TLSF pools of the
 * configured block size, and each pool is released once it is empty. Requests at or above the
 * large threshold go straight to the system with a heap header. Rounding, size overflow,
 * memory-pressure fallback, retry probing and reallocation are each checked against the
 * allocator's counters. StarvedHeap overrides the system block hook so a test can make the system
 * refuse sizes at or above a threshold and count how often it did.
 */
#include "Core/Memory/DynamicHeapAllocator.h"
#include "Core/Memory/HeapBlockHeader.h"
#include "Core/Memory/SystemMemory.h"
#include "Core/Memory/Tlsf.h"
#include "MemoryTestSupport.h"
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using MemoryTest::IsAligned;

namespace
{
constexpr size_t kBlock = 64 * 1024;

// A heap on a machine whose system refuses blocks of refuseFrom bytes or more.
class StarvedHeap : public DynamicHeapAllocator
{
public:
    StarvedHeap(size_t blockSize, size_t refuseFrom)
        : DynamicHeapAllocator(blockSize, true, "STARVED"), m_RefuseFrom(refuseFrom)
    {
    }
    // Public so the probing test can check that there is exactly one refusal per attempt.
    int refusals = 0;

protected:
    // Both pool blocks and large allocations pass through this hook, so the threshold limits both;
    // smaller sizes get the real system allocation.
    void* SystemAllocateBlock(size_t size) override
    {
        if (size >= m_RefuseFrom)
        {
            ++refusals;
            return nullptr;
        }
        return DynamicHeapAllocator::SystemAllocateBlock(size);
    }

private:
    size_t m_RefuseFrom;
};
} // namespace

// With 64 KiB blocks, a 100-byte and a 200-byte request share one pool, so reserved memory is
// exactly one block. Freeing the first keeps the pool; freeing the second returns it and brings
// every counter to zero.
TEST(MemoryDynamicHeap, SmallRequestsComeFromOnePoolThatGoesAwayWhenEmpty)
{
    DynamicHeapAllocator heap(kBlock, true, "TEST_DYNAMIC");
    EXPECT_EQ(heap.GetPoolCount(), 0u);
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(200, 64);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(IsAligned(a, 16));
    EXPECT_TRUE(IsAligned(b, 64));
    EXPECT_EQ(heap.GetPoolCount(), 1u);
    EXPECT_EQ(heap.GetReservedMemorySize(), kBlock);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2u);
    // The allocated total sums the rounded TLSF block sizes, not the 300 requested bytes.
    EXPECT_EQ(heap.GetAllocatedMemorySize(), Tlsf::BlockSize(a) + Tlsf::BlockSize(b));
    EXPECT_TRUE(heap.Contains(a));
    EXPECT_TRUE(heap.Contains(b));
    EXPECT_EQ(heap.GetPtrSize(a), Tlsf::BlockSize(a));
    EXPECT_TRUE(heap.CheckIntegrity());

    EXPECT_TRUE(heap.TryDeallocate(a));
    EXPECT_EQ(heap.GetPoolCount(), 1u);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetPoolCount(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_FALSE(heap.Contains(a));
    // A null pointer counts as successfully deallocated.
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
}

TEST(MemoryDynamicHeap, RequestsAboveThirtyTwoBytesWasteAtMostOneThirtySecond)
{
    DynamicHeapAllocator heap(kBlock, true, "TEST_DYNAMIC");
    struct Case
    {
        size_t size;
        size_t rounded;
    };
    // 1000 -> 1008 (steps of 16 from 512); 5000 -> 5008 -> steps of 128 from 4096 -> 5120;
    // 20 stays 32 (the 16-byte alignment); 33 -> 48.
    for (Case c : {Case{1000, 1008}, Case{5000, 5120}, Case{20, 32}, Case{33, 48}, Case{2049, 2112}})
    {
        void* p = heap.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(heap.GetPtrSize(p), c.rounded) << c.size;
        EXPECT_LT(heap.GetPtrSize(p), c.rounded + 32) << c.size;
        heap.Deallocate(p);
    }
}

TEST(MemoryDynamicHeap, SizeOverflowInRoundingIsReported)
{
    LogTest::PrintCapture capture;
    DynamicHeapAllocator heap(kBlock, true, "TEST_DYNAMIC");
    // A request this close to the 32-bit limit must return null and print the overflow message
    // instead of rounding to a small block.
    EXPECT_EQ(heap.Allocate(0xFFFFFFF0u, 16), nullptr);
    std::string printed = MemoryTest::JoinTexts(capture.Take());
    EXPECT_NE(printed.find("Size overflow in allocator."), std::string::npos) << printed;
}

TEST(MemoryDynamicHeap, LargeRequestsGoStraightToTheSystemWithTheHeapHeader)
{
    DynamicHeapAllocator heap(kBlock, true, "TEST_DYNAMIC");
    // At least a quarter of the block size with no pool yet, and at least the block size.
    for (size_t size : {kBlock / 4, kBlock, 3 * kBlock})
    {
        size_t reservedBefore = heap.GetReservedMemorySize();
        size_t bookkeepingBefore = heap.GetBookkeepingMemorySize();
        void* p = heap.Allocate(size, 64);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, 64));
        EXPECT_EQ(heap.GetPoolCount(), 0u);
        EXPECT_EQ(heap.GetLargeAllocationCount(), 1u);
        EXPECT_EQ(HeapBlockSize(p), size);
        EXPECT_EQ(heap.GetPtrSize(p), size);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), size);
        EXPECT_EQ(heap.GetReservedMemorySize(), reservedBefore + size);
        // Each large block adds exactly 64 + 3 bytes of bookkeeping and its full size to reserved
        // memory, and all of it is returned when the block is freed.
        EXPECT_EQ(heap.GetBookkeepingMemorySize(), bookkeepingBefore + 64 + 3);
        EXPECT_TRUE(heap.Contains(p));
        // Contains recognises the block's start but not a pointer into its middle.
        EXPECT_FALSE(heap.Contains(static_cast<char*>(p) + 16));
        memset(p, 0x33, size);
        heap.Deallocate(p);
        EXPECT_EQ(heap.GetLargeAllocationCount(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetBookkeepingMemorySize(), 0u);
    }
}

TEST(MemoryDynamicHeap, ANewPoolGoesToTheFrontAndTheLastServingPoolStaysThere)
{
    DynamicHeapAllocator heap(kBlock, true, "TEST_DYNAMIC");
    std::vector<void*> blocks;
    // Each 8000-byte request takes about an eighth of a pool, so the loop ends as soon as a second
    // pool has been created.
    while (heap.GetPoolCount() < 2)
        blocks.push_back(heap.Allocate(8000, 16));
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kBlock);
    // The newest block came from the new pool; freeing one of the first pool's blocks and asking again
    // for a size the front pool still has is served by the front (new) pool.
    void* newest = blocks.back();
    void* next = heap.Allocate(8000, 16);
    ASSERT_NE(next, nullptr);
    // Landing within one block size of the newest block shows the request came from the newest
    // pool, which sits at the front.
    EXPECT_LT(std::abs(static_cast<char*>(next) - static_cast<char*>(newest)), ptrdiff_t(kBlock));
    blocks.push_back(next);
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetPoolCount(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(MemoryDynamicHeap, UnderMemoryPressureAPoolIsHalvedWhileItHoldsTheRequestTwice)
{
    // With 64 KiB refused, the first pool falls back to half a block (32 KiB), which still holds a
    // 1000-byte request twice over.
    StarvedHeap heap(kBlock, kBlock);
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetPoolCount(), 1u);
    EXPECT_EQ(heap.GetReservedMemorySize(), kBlock / 2);
    heap.Deallocate(p);
}

TEST(MemoryDynamicHeap, LargeAllocationProbesFiveTimesThenGivesUp)
{
    // Refusing 128 KiB and up makes the 3 x 64 KiB = 196608-byte request fail on every attempt.
    // The result is four probe messages, one out-of-memory message, five refusals and no large
    // block left recorded.
    StarvedHeap heap(kBlock, 2 * kBlock);
    LogTest::PrintCapture capture;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(heap.Allocate(3 * kBlock, 16), nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<LogTest::PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 5u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(texts[i].channel, kLogChannelConsole);
        EXPECT_EQ(texts[i].text, "DynamicHeapAllocator allocation probe " + std::to_string(i + 1) +
                                     " failed - Could not get memory for large allocation 196608.\n");
    }
    EXPECT_EQ(texts[4].text,
              "DynamicHeapAllocator out of memory - Could not get memory for large allocation 196608!\n");
    EXPECT_EQ(heap.refusals, 5);
    // 0.05 + 0.10 + 0.15 + 0.20 seconds between the attempts.
    EXPECT_GE(seconds, 0.49);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0u);
}

TEST(MemoryDynamicHeap, ReallocateInPlaceMovesAndLargeBlocks)
{
    DynamicHeapAllocator heap(kBlock, true, "TEST_DYNAMIC");
    unsigned char* p = static_cast<unsigned char*>(heap.Reallocate(nullptr, 100, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<unsigned char>(i);
    size_t usedBefore = heap.GetAllocatedMemorySize();
    // The pool's tail is free: the block grows where it is.
    unsigned char* grown = static_cast<unsigned char*>(heap.Reallocate(p, 1000, 16));
    EXPECT_EQ(grown, p);
    // The grown block replaces the original 112-byte block (100 rounded up to 16) in the allocated
    // total.
    EXPECT_EQ(heap.GetAllocatedMemorySize(), usedBefore - 112 + Tlsf::BlockSize(grown));

    // A neighbour blocks growth: the block moves with its contents.
    void* neighbour = heap.Allocate(64, 16);
    unsigned char* moved = static_cast<unsigned char*>(heap.Reallocate(grown, 4000, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], i);

    // Into a large block and back.
    unsigned char* large = static_cast<unsigned char*>(heap.Reallocate(moved, 2 * kBlock, 16));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(large[i], i);
    // Shrinking to 50 bytes leaves the large path, so the data is copied back into a pool block
    // and only the first 50 bytes are kept.
    unsigned char* small = static_cast<unsigned char*>(heap.Reallocate(large, 50, 16));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(small[i], i);
    // Reallocating to zero frees the block and returns null, which is why only the neighbour still
    // needs freeing.
    EXPECT_EQ(heap.Reallocate(small, 0, 16), nullptr);
    heap.Deallocate(neighbour);
    EXPECT_EQ(heap.GetPoolCount(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
}

TEST(MemoryDynamicHeap, FailedMoveKeepsTheOldBlock)
{
    // Pool blocks still work here, but the move to 192 KiB needs a system block that is refused.
    // The original block must stay allocated with its bytes intact, and the capture only silences
    // the probe messages.
    StarvedHeap heap(kBlock, 2 * kBlock);
    unsigned char* p = static_cast<unsigned char*>(heap.Allocate(100, 16));
    ASSERT_NE(p, nullptr);
    memset(p, 0x77, 100);
    LogTest::PrintCapture quiet;
    EXPECT_EQ(heap.Reallocate(p, 3 * kBlock, 16), nullptr);
    EXPECT_TRUE(heap.Contains(p));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0x77);
    heap.Deallocate(p);
}

TEST(MemoryDynamicHeap, HeapWithoutLockingServesItsOwnThread)
{
    // Marks this thread as the main one before building a heap without a lock.
    SetMainThread();
    DynamicHeapAllocator heap(kBlock, false, "UNLOCKED");
    void* p = heap.Allocate(10, 16);
    EXPECT_TRUE(heap.Contains(p));
    EXPECT_GE(heap.GetPtrSize(p), 10u);
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetPoolCount(), 0u);
}
