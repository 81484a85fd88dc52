/*
 * Exercises the thread-safe linear allocator for job temporaries. It hands out memory from
 * fixed-size blocks, made on demand up to a limit, and writes a 12-byte header before each
 * pointer. Tests read that header through Word to check the recorded size, block index, overflow
 * flag, distance back to the raw start and a frame-tagged marker. They also cover frame
 * maintenance, double frees, spill into the TempOverflow allocator, block reuse, reallocation,
 * leak reports and a multi-threaded stress run. EnsureManagerActive is called first so the
 * TempOverflow allocator exists.
 */
#include "Core/Memory/ThreadsafeLinearAllocator.h"
#include "MemoryTestSupport.h"
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using MemoryTest::EnsureManagerActive;
using MemoryTest::IsAligned;
using MemoryTest::JoinTexts;

namespace
{
// Copies the word out with memcpy so header fields at negative, unaligned offsets are read without
// aliasing or alignment problems.
uint32_t Word(const void* pointer, ptrdiff_t offset)
{
    uint32_t value;
    memcpy(&value, static_cast<const char*>(pointer) + offset, sizeof(value));
    return value;
}

constexpr size_t kSmallBlock = 4096;
} // namespace

TEST(MemoryLinearAllocator, HeaderRecordsSizeBlockDistanceFrameAndMarker)
{
    EnsureManagerActive();
    ThreadsafeLinearAllocator linear(kSmallBlock, 4, "TEST_LINEAR");
    EXPECT_EQ(linear.GetBlockCount(), 1);
    EXPECT_EQ(linear.GetCurrentBlock(), 0);
    EXPECT_EQ(linear.GetReservedMemorySize(), kSmallBlock);
    void* p = linear.Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 64));
    // The header is read backwards from the pointer: the size sits at -12, and the marker at -4.
    // The packed word at -8 holds the block index in bits 0-7, the overflow flag in bit 8 and the
    // distance to the raw start from bit 9 up.
    EXPECT_EQ(Word(p, -12), 100u);
    uint32_t where = Word(p, -8);
    EXPECT_EQ(where & 0xFF, 0u);
    EXPECT_EQ(where & 0x100, 0u);
    uint32_t distance = where >> 9;
    // The distance covers at least the 12-byte header and stays below header plus the 64-byte
    // alignment padding.
    EXPECT_GE(distance, 12u);
    EXPECT_LT(distance, 12u + 64u);
    EXPECT_EQ(Word(p, -4), 0x0D06F00Du); // frame 0
    EXPECT_EQ(linear.GetPtrSize(p), 100u);
    EXPECT_TRUE(linear.Contains(p));
    EXPECT_EQ(linear.GetNumberOfAllocations(), 1u);
    // The allocated total charges size plus alignment plus 11: 100 + 64 + 11 = 175.
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 100u + 64u + 11u);

    linear.FrameMaintenance(false);
    EXPECT_EQ(linear.GetFrameIndex(), 1u);
    void* q = linear.Allocate(8, 16);
    // After one frame advance, the frame index 1 appears in the marker from bit 28 up.
    EXPECT_EQ(Word(q, -4), (1u << 28) | 0x0D06F00Du);
    EXPECT_GT(q, p);

    linear.Deallocate(p);
    // Freeing swaps in a different marker pattern but keeps the frame bits, as q's check shows.
    EXPECT_EQ(Word(p, -4), 0x0DCDCDCDu);
    linear.Deallocate(q);
    EXPECT_EQ(Word(q, -4), (1u << 28) | 0x0DCDCDCDu);
    EXPECT_EQ(linear.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
    // From frame 1, three more advances land on 0, so the frame index wraps back after four
    // frames.
    for (int i = 0; i < 3; ++i)
        linear.FrameMaintenance(false);
    EXPECT_EQ(linear.GetFrameIndex(), 0u);
}

TEST(MemoryLinearAllocator, FreeingTwiceIsDetectedAndIgnored)
{
    EnsureManagerActive();
    ThreadsafeLinearAllocator linear(kSmallBlock, 4, "TEST_LINEAR");
    void* keep = linear.Allocate(16, 16);
    void* p = linear.Allocate(16, 16);
    linear.Deallocate(p);
    LogTest::PrintCapture capture;
    // The second free of p prints one error on the error channel and is otherwise ignored.
    linear.Deallocate(p);
    std::vector<LogTest::PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_NE(
        texts[0].text.find("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"),
        std::string::npos);
    // The live count was not touched by the second call.
    EXPECT_EQ(linear.GetNumberOfAllocations(), 1u);
    EXPECT_TRUE(linear.TryDeallocate(keep));
    EXPECT_EQ(linear.GetNumberOfAllocations(), 0u);
}

TEST(MemoryLinearAllocator, RequestsAsLargeAsABlockGoToTempOverflow)
{
    EnsureManagerActive();
    MemoryAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    ThreadsafeLinearAllocator linear(kSmallBlock, 4, "TEST_LINEAR");
    // size + alignment + 11 >= block size.
    void* p = linear.Allocate(kSmallBlock - 16 - 11, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(linear.GetOverflowCount(), 1);
    EXPECT_NE(Word(p, -8) & 0x100, 0u);
    EXPECT_TRUE(linear.Contains(p));
    EXPECT_EQ(linear.GetPtrSize(p), kSmallBlock - 16 - 11);
    // The raw start, found by stepping back the recorded distance, belongs to the TempOverflow
    // allocator, and freeing p releases it there.
    char* start = static_cast<char*>(p) - (Word(p, -8) >> 9);
    EXPECT_TRUE(overflow->Contains(start));
    // One byte less fits in a block.
    void* q = linear.Allocate(kSmallBlock - 16 - 12, 16);
    EXPECT_EQ(Word(q, -8) & 0x100, 0u);
    EXPECT_EQ(linear.GetNumberOfAllocations(), 2u);
    linear.Deallocate(p);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    EXPECT_FALSE(overflow->Contains(start));
    linear.Deallocate(q);
}

TEST(MemoryLinearAllocator, WhenAllBlocksAreInUseRequestsOverflowUntilABlockEmpties)
{
    EnsureManagerActive();
    ThreadsafeLinearAllocator linear(kSmallBlock, 2, "TEST_LINEAR");
    std::vector<void*> first;
    std::vector<void*> second;
    // Fill block 0, then block 1 (made on demand), then the requests overflow.
    while (linear.GetBlockCount() < 2 || linear.GetCurrentBlock() == 1)
    {
        void* p = linear.Allocate(500, 16);
        ASSERT_NE(p, nullptr);
        if (Word(p, -8) & 0x100)
        {
            linear.Deallocate(p);
            break;
        }
        ((Word(p, -8) & 0xFF) == 0 ? first : second).push_back(p);
    }
    EXPECT_EQ(linear.GetBlockCount(), 2);
    // A current block of -1 means no block has room, so further requests spill.
    EXPECT_EQ(linear.GetCurrentBlock(), -1);
    EXPECT_EQ(linear.GetReservedMemorySize(), 2 * kSmallBlock);
    void* spilled = linear.Allocate(500, 16);
    EXPECT_NE(Word(spilled, -8) & 0x100, 0u);

    // Freeing the last allocation of block 0 makes it current again, starting from its beginning.
    for (void* p : first)
        linear.Deallocate(p);
    EXPECT_EQ(linear.GetCurrentBlock(), 0);
    void* again = linear.Allocate(500, 16);
    // Block 0 restarts from its beginning, so the request lands where the first one did, with
    // block index 0 and no overflow flag.
    EXPECT_EQ(Word(again, -8) & 0x1FF, 0u);
    EXPECT_EQ(again, first.front());
    linear.Deallocate(again);
    linear.Deallocate(spilled);
    for (void* p : second)
        linear.Deallocate(p);
    EXPECT_EQ(linear.GetNumberOfAllocations(), 0u);
}

TEST(MemoryLinearAllocator, ReallocateKeepsSmallerRequestsInPlace)
{
    EnsureManagerActive();
    ThreadsafeLinearAllocator linear(kSmallBlock, 4, "TEST_LINEAR");
    char* p = static_cast<char*>(linear.Reallocate(nullptr, 100, 16));
    strcpy(p, "linear");
    // Shrinking keeps the pointer. Growing moves the data and marks the old block as freed. A
    // 512-byte alignment forces another move even though the size shrinks.
    EXPECT_EQ(linear.Reallocate(p, 50, 16), p);
    char* grown = static_cast<char*>(linear.Reallocate(p, 1000, 16));
    ASSERT_NE(grown, p);
    EXPECT_STREQ(grown, "linear");
    EXPECT_EQ(Word(p, -4), 0x0DCDCDCDu);
    char* realigned = static_cast<char*>(linear.Reallocate(grown, 10, 512));
    EXPECT_TRUE(IsAligned(realigned, 512));
    EXPECT_STREQ(realigned, "linear");
    linear.Deallocate(realigned);
    EXPECT_EQ(linear.GetNumberOfAllocations(), 0u);
}

TEST(MemoryLinearAllocator, FinalMaintenanceReportsLeakedTemporaries)
{
    EnsureManagerActive();
    ThreadsafeLinearAllocator linear(kSmallBlock, 4, "TEST_LINEAR");
    const std::string leak =
        "There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
    void* p = linear.Allocate(64, 16);
    LogTest::PrintCapture capture;
    // A non-final maintenance call stays silent. A final one reports the live allocation exactly
    // once, and is silent again after it is freed.
    linear.FrameMaintenance(false);
    EXPECT_TRUE(capture.Take().empty());
    linear.FrameMaintenance(true);
    std::string printed = JoinTexts(capture.Take());
    EXPECT_EQ(MemoryTest::CountOccurrences(printed, leak), 1u) << printed;
    linear.Deallocate(p);
    linear.FrameMaintenance(true);
    EXPECT_TRUE(capture.Take().empty());
}

// Threads allocate job temporaries of mixed sizes and alignments, write them, hand some to other threads
// and free them there; every block keeps its contents until it is freed, and at the end nothing is live.
TEST(MemoryLinearAllocator, ManyThreadsAllocateAndFreeAcrossThreads)
{
    EnsureManagerActive();
    // Uses 64 KiB blocks, at most six of them, as the final block-count check expects.
    ThreadsafeLinearAllocator linear(64 * 1024, 6, "TEST_LINEAR");
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;

    struct Handoff
    {
        unsigned char* pointer;
        size_t size;
        unsigned char fill;
    };
    std::mutex handoffMutex;
    std::deque<Handoff> handoff;
    std::atomic<int> corrupted{0};
    std::atomic<int> misaligned{0};
    std::atomic<int> failed{0};

    auto intact = [](const Handoff& block)
    {
        for (size_t i = 0; i < block.size; ++i)
        {
            if (block.pointer[i] != block.fill)
                return false;
        }
        return true;
    };

    auto worker = [&](int index)
    {
        // Seeding from the thread index gives each thread the same request sequence on every run.
        std::mt19937 random(index * 7919 + 1);
        std::vector<Handoff> mine;
        for (int i = 0; i < kIterations; ++i)
        {
            // One request in eight is 2000 to 7999 bytes and the rest are 1 to 256; the alignment
            // is 16, 32 or 64.
            size_t size = (random() % 8 == 0) ? 2000 + random() % 6000 : 1 + random() % 256;
            size_t alignment = size_t(16) << (random() % 3);
            unsigned char* p = static_cast<unsigned char*>(linear.Allocate(size, alignment));
            if (p == nullptr)
            {
                ++failed;
                continue;
            }
            if (!IsAligned(p, alignment))
                ++misaligned;
            // The fill byte differs per thread and iteration, so a block overwritten by another
            // allocation fails the intact check.
            unsigned char fill = static_cast<unsigned char>(index * 64 + (i & 63));
            memset(p, fill, size);
            Handoff block{p, size, fill};
            // About a third of the blocks go to the shared queue, to be freed by whichever thread
            // takes them.
            if (random() % 3 == 0)
            {
                std::lock_guard<std::mutex> guard(handoffMutex);
                handoff.push_back(block);
            }
            else
            {
                mine.push_back(block);
            }
            // Keep a small window of live blocks, freeing in any order.
            while (mine.size() > 8)
            {
                size_t pick = random() % mine.size();
                if (!intact(mine[pick]))
                    ++corrupted;
                linear.Deallocate(mine[pick].pointer);
                mine.erase(mine.begin() + ptrdiff_t(pick));
            }
            // Free some of what other threads handed over.
            Handoff other{};
            {
                std::lock_guard<std::mutex> guard(handoffMutex);
                // Taking only while more than 16 blocks wait keeps blocks alive across threads for
                // a while.
                if (handoff.size() > 16)
                {
                    other = handoff.front();
                    handoff.pop_front();
                }
            }
            if (other.pointer)
            {
                if (!intact(other))
                    ++corrupted;
                linear.Deallocate(other.pointer);
            }
        }
        for (const Handoff& block : mine)
        {
            if (!intact(block))
                ++corrupted;
            linear.Deallocate(block.pointer);
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i);
    for (std::thread& thread : threads)
        thread.join();
    // Blocks still queued after the joins are checked and freed here, so the live count can reach
    // zero.
    for (const Handoff& block : handoff)
    {
        if (!intact(block))
            ++corrupted;
        linear.Deallocate(block.pointer);
    }

    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(misaligned.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(linear.GetNumberOfAllocations(), 0u);
    // A count of zero means no spilled allocation is still live at the end.
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
    EXPECT_LE(linear.GetBlockCount(), 6);
}
