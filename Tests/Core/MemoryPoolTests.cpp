/*
 * Tests MemoryPool, which takes memory from the memory manager in page-rounded bubbles and carves
 * each bubble into fixed-size elements. Elements are handed out in address order, freed elements
 * are reused first, and a new bubble is added when the current ones are used up, unless growth is
 * turned off. Oversized requests and refused bubbles are reported through the log, which the tests
 * capture. Registered pools can be emptied all at once by ReleaseRegisteredPools.
 */
#include "Core/Memory/MemoryPool.h"
#include "MemoryTestSupport.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

using MemoryTest::EnsureManagerActive;
using MemoryTest::IsAligned;

TEST(MemoryPool, BubblesAreRoundedToPagesAndCarvedInAddressOrder)
{
    EnsureManagerActive();
    // A 5000-byte bubble is rounded up to two 4096-byte pages, 8192 bytes.
    MemoryPool pool("test pool", 24, 5000, kMemPoolAlloc, 16);
    EXPECT_EQ(pool.GetBubbleSize(), 8192u);
    // 8192 / 24 gives 341 elements per bubble, and the remainder stays unused.
    EXPECT_EQ(pool.GetElementsPerBubble(), 8192u / 24u);
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    char* first = static_cast<char*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsAligned(first, 16));
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemPoolAlloc)->Contains(first));
    // Each following element sits exactly 24 bytes after the previous one.
    for (size_t i = 1; i < pool.GetElementsPerBubble(); ++i)
        EXPECT_EQ(pool.Allocate(24), first + i * 24);
    // A new bubble once the first is used up.
    void* next = pool.Allocate(10);
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    pool.Clear();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST(MemoryPool, WithoutGrowthItRunsOutAndAFreedElementComesBackAtOnce)
{
    EnsureManagerActive();
    MemoryPool pool("fixed", 64, 4096);
    std::vector<void*> elements;
    elements.push_back(pool.Allocate());
    // Growth is turned off only after the first bubble exists, so the loop below drains that one
    // bubble.
    pool.SetAllowGrow(false);
    while (void* element = pool.Allocate())
        elements.push_back(element);
    // 4096 / 64 gives 64 elements before Allocate returns null.
    EXPECT_EQ(elements.size(), 4096u / 64u);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    std::set<void*> distinct(elements.begin(), elements.end());
    EXPECT_EQ(distinct.size(), elements.size());
    pool.Deallocate(elements[10]);
    // The freed element comes back on the very next Allocate, and then the pool is empty again.
    EXPECT_EQ(pool.Allocate(), elements[10]);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(MemoryPool, RequestsLargerThanTheElementAreRefused)
{
    EnsureManagerActive();
    MemoryPool pool("small", 16, 4096);
    LogTest::PrintCapture capture;
    // 17 bytes exceed the 16-byte element and are refused without creating a bubble.
    EXPECT_EQ(pool.Allocate(17), nullptr);
    std::vector<LogTest::PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_NE(texts[0].text.find("requested larger amount than block size! requested: 17, blocksize: 16"),
              std::string::npos);
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST(MemoryPool, ABubbleThatCannotBeHadIsReported)
{
    EnsureManagerActive();
    MemoryTest::RefusingAllocator refusing;
    MemoryTest::ScopedCustomLabel custom(refusing);
    MemoryPool pool("starved", 32, 4096, custom.Label());
    LogTest::PrintCapture capture;
    // The refusing allocator cannot provide the bubble, so the manager prints its report and the
    // pool adds its own.
    EXPECT_EQ(pool.Allocate(), nullptr);
    std::string printed = MemoryTest::JoinTexts(capture.Take());
    EXPECT_NE(printed.find("Could not allocate memory: System out of memory!"), std::string::npos);
    EXPECT_NE(printed.find("out of memory! (Filename:"), std::string::npos) << printed;
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST(MemoryPool, DefaultConfigurationAndRegisteredRelease)
{
    EnsureManagerActive();
    EXPECT_STREQ(MemoryPool::kDefaultName, "mempoolalloc");
    EXPECT_EQ(MemoryPool::kDefaultBubbleSize, 0x8000u);
    EXPECT_EQ(MemoryPool::kDefaultLabel, 72);
    EXPECT_EQ(MemoryPool::kDefaultAlignment, 16u);
    MemoryPool pool(MemoryPool::kDefaultName, 48, MemoryPool::kDefaultBubbleSize);
    pool.RegisterForRelease();
    for (int i = 0; i < 2000; ++i)
        ASSERT_NE(pool.Allocate(), nullptr);
    // 0x8000 / 48 gives 682 elements per bubble, so 2000 elements need three bubbles.
    EXPECT_EQ(pool.GetBubbleCount(), 3u);
    MemoryPool::ReleaseRegisteredPools();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    // After the release the pool still works and starts a new bubble.
    EXPECT_NE(pool.Allocate(), nullptr);
}
