/*
 * Tests the thread temp allocator, which forwards each call to the stack registered for the
 * calling thread. One test shows that a second instance logs a single error and is still built.
 * The other checks forwarding on the main thread, statistics that add up the registered stacks,
 * and that a thread without a stack gets nothing.
 */
#include "Core/Memory/TLSAllocator.h"
#include "Core/Memory/ThreadStackAllocator.h"
#include "MemoryTestSupport.h"
#include <gtest/gtest.h>
#include <thread>

using MemoryTest::EnsureManagerActive;

TEST(MemoryTLSAllocator, OnlyOneInstanceIsAllowedButASecondIsBuiltAnyway)
{
    EnsureManagerActive();
    // The capture collects every text printed while the second allocator is built.
    LogTest::PrintCapture capture;
    TLSAllocator second("SECOND_TLS");
    std::vector<LogTest::PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_NE(
        texts[0].text.find("Only one instance of the TLS allocator is allowed because of TLS implementation"),
        std::string::npos);
    EXPECT_STREQ(second.GetName(), "SECOND_TLS");
}

TEST(MemoryTLSAllocator, ForwardsToTheCallingThreadsStackAndSumsTheRegisteredStacks)
{
    EnsureManagerActive();
    TLSAllocator* threadTemp = GetMemoryManager().GetThreadTempAllocator();
    ThreadStackAllocator* mainStack = threadTemp->GetCurrentStack();
    ASSERT_NE(mainStack, nullptr);
    size_t reservedBefore = threadTemp->GetReservedMemorySize();
    size_t allocatedBefore = threadTemp->GetAllocatedMemorySize();
    // Reserved covers at least the main stack, because it adds up every registered stack.
    EXPECT_GE(reservedBefore, mainStack->GetReservedMemorySize());

    void* p = threadTemp->Allocate(500, 16);
    ASSERT_TRUE(mainStack->IsInsideBlock(p));
    EXPECT_TRUE(threadTemp->Contains(p));
    EXPECT_EQ(threadTemp->GetPtrSize(p), 500u);
    EXPECT_EQ(threadTemp->GetAllocatedMemorySize(), allocatedBefore + 500);
    EXPECT_EQ(threadTemp->GetBookkeepingMemorySize(), mainStack->GetBookkeepingMemorySize());

    // The flags start true, so a lambda that never ran would fail the checks. Joining before
    // reading them makes the other thread's writes visible.
    bool assigned = true;
    bool allocated = true;
    bool contained = true;
    std::thread other(
        [&]
        {
            // Another thread without a stack sees nothing.
            assigned = threadTemp->IsAssigned();
            allocated = threadTemp->Allocate(16, 16) != nullptr;
            // Contains answers only for the calling thread's stack, so a block live on the main
            // thread is not seen here.
            contained = threadTemp->Contains(p);
        });
    other.join();
    EXPECT_FALSE(assigned);
    EXPECT_FALSE(allocated);
    EXPECT_FALSE(contained);

    // Back on the owning thread, the block is found and freed.
    EXPECT_TRUE(threadTemp->TryDeallocate(p));
    EXPECT_EQ(threadTemp->GetAllocatedMemorySize(), allocatedBefore);
}
