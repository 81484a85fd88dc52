/*
 * Tests the process-wide memory manager through its entry points AllocateMemory, ReallocateMemory
 * and FreeMemory, and checks its queries on allocators, labels, totals and owners. The manager is
 * global and stays alive across tests, so each test calls EnsureManagerActive before using it and
 * leaves the allocators as it found them. Refusal and error paths use a RefusingAllocator, which
 * counts its calls, registered under a temporary custom label by ScopedCustomLabel;
 * LogTest::PrintCapture collects what was printed, with its channel. Thread tests start
 * std::threads to compare threads with and without their own temp stack. Shutdown runs only in a
 * forked child, so the parent keeps working allocators.
 */
#include "Core/Memory/DynamicHeapAllocator.h"
#include "Core/Memory/NewDelete.h"
#include "Core/Memory/SystemHeapAllocator.h"
#include "Core/Memory/TLSAllocator.h"
#include "Core/Memory/ThreadStackAllocator.h"
#include "Core/Memory/ThreadsafeLinearAllocator.h"
#include "MemoryTestSupport.h"
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

using MemoryTest::EnsureManagerActive;
using MemoryTest::IsAligned;
using MemoryTest::JoinTexts;
using MemoryTest::RefusingAllocator;
using MemoryTest::ScopedCustomLabel;

namespace
{
// Taken during static initialisation, before anything could set up the built-in allocators.
const bool gManagerInactiveAtStaticInitialisation = !GetMemoryManager().IsActive();
// Requested while the manager is still inactive, so the block can only come from the fallback
// heap; the first test frees it with an unrelated label.
void* gBlockFromBeforeInitialisation = AllocateMemory(48, 16, kMemDefault, 0, __FILE__, __LINE__);
} // namespace

TEST(MemoryManager, BlockFromBeforeInitialisationIsFreedThroughTheOwnerSearch)
{
    // The flag shows the block above really was allocated before the built-in allocators existed.
    ASSERT_TRUE(gManagerInactiveAtStaticInitialisation);
    EnsureManagerActive();
    MemoryManager& manager = GetMemoryManager();
    DynamicHeapAllocator* fallback = manager.GetFallbackAllocator();
    // The block of the static initialiser; when the test runs again in the same process, a block taken
    // from the fallback directly stands in for it.
    void* block =
        gBlockFromBeforeInitialisation ? gBlockFromBeforeInitialisation : fallback->Allocate(48, 16);
    // Cleared so that a repeated run takes a fresh block and never frees the static one twice.
    gBlockFromBeforeInitialisation = nullptr;
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(fallback->Contains(block));
    EXPECT_FALSE(manager.GetAllocator(kMemBaseObject)->Contains(block));
    // FindOwner searches the allocators for the block and returns the fallback heap here, not the
    // label's allocator.
    EXPECT_EQ(manager.FindOwner(block), fallback);
    size_t fallbackAllocations = fallback->GetNumberOfAllocations();
    // Any regular label: its allocator declines and the owner search finds the fallback.
    FreeMemory(block, kMemBaseObject);
    // One fewer allocation on the fallback proves the owner search freed the block after the
    // kMemBaseObject allocator declined it.
    EXPECT_EQ(fallback->GetNumberOfAllocations(), fallbackAllocations - 1);
}

TEST(MemoryManager, BuiltInAllocatorsInOrderAndTheirLabels)
{
    EnsureManagerActive();
    MemoryManager& manager = GetMemoryManager();
    // Six built-in allocators, whose index order is relied on by every GetAllocatorAt call below.
    ASSERT_EQ(manager.GetAllocatorCount(), 6);
    const char* names[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_GAMEOBJECT",
                           "ALLOC_GFX",     "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(manager.GetAllocatorAt(i)->GetName(), names[i]);
    MemoryAllocator* defaultHeap = manager.GetAllocatorAt(0);
    // Temp allocations map to the last slot, ALLOC_TEMP_THREAD, and temp-job allocations to
    // ALLOC_TEMP_JOB.
    EXPECT_EQ(manager.GetAllocator(kMemTempAlloc), manager.GetAllocatorAt(5));
    EXPECT_EQ(manager.GetAllocator(kMemTempJobAlloc), manager.GetAllocatorAt(1));
    EXPECT_EQ(manager.GetAllocator(kMemBaseObject), manager.GetAllocatorAt(2));
    // Labels 13 to 17 and 19 all resolve to the ALLOC_GFX slot at index 3.
    for (MemoryLabel label : {13, 14, 15, 16, 17, 19})
        EXPECT_EQ(manager.GetAllocator(label), manager.GetAllocatorAt(3)) << label;
    // kMemParticles has no dedicated allocator and goes to the default heap.
    EXPECT_EQ(manager.GetAllocator(kMemParticles), defaultHeap);
    for (MemoryLabel label : {57, 58, 59})
        EXPECT_EQ(manager.GetAllocator(label), manager.GetAllocatorAt(4)) << label;
    // A sample of other regular labels that have no allocator of their own also resolve to the
    // default heap.
    for (MemoryLabel label : {0, 3, 4, 5, 8, 12, 49, 66, 72, 121})
        EXPECT_EQ(manager.GetAllocator(label), defaultHeap) << label;
    EXPECT_STREQ(manager.GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
    // Both the fallback heap and the temp-job allocator work in 1 MiB blocks.
    EXPECT_EQ(manager.GetFallbackAllocator()->GetBlockSize(), 1024u * 1024u);
    ThreadsafeLinearAllocator* tempJob = static_cast<ThreadsafeLinearAllocator*>(manager.GetAllocatorAt(1));
    EXPECT_EQ(tempJob->GetBlockSize(), 1024u * 1024u);
    // An unregistered custom slot, a negative label and kMemLabelEnd all give null rather than a
    // default.
    EXPECT_EQ(manager.GetAllocator(kMemFirstCustomLabel), nullptr);
    EXPECT_EQ(manager.GetAllocator(-1), nullptr);
    EXPECT_EQ(manager.GetAllocator(kMemLabelEnd), nullptr);
}

TEST(MemoryManager, SizeZeroGivesDistinctBlocksOfAtLeastOneByte)
{
    EnsureManagerActive();
    // Two zero-byte requests must not share an address.
    void* a = AllocateMemory(0, 16, kMemDefault);
    void* b = AllocateMemory(0, 16, kMemDefault);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A zero size is raised to one byte, which is the size the default heap reports back.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(a), 1u);
    FreeMemory(a, kMemDefault);
    FreeMemory(b, kMemDefault);
}

TEST(MemoryManager, ReallocateWithNullAllocatesAndWithZeroFrees)
{
    EnsureManagerActive();
    MemoryAllocator* heap = GetMemoryManager().GetAllocator(kMemDefault);
    // A null block makes ReallocateMemory a plain allocation.
    char* p = static_cast<char*>(ReallocateMemory(nullptr, 32, 16, kMemDefault));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap->Contains(p));
    strcpy(p, "kept across the move");
    // Growing from 32 to 5000 bytes may move the block, and the copied string shows its contents
    // travel with it.
    p = static_cast<char*>(ReallocateMemory(p, 5000, 16, kMemDefault));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "kept across the move");
    // A zero size frees the block and returns null; afterwards the default heap no longer contains
    // the old pointer.
    EXPECT_EQ(ReallocateMemory(p, 0, 16, kMemDefault), nullptr);
    EXPECT_FALSE(heap->Contains(p));
}

TEST(MemoryManager, AlignmentsBelowSixteenGiveSixteenAndLargerAreHonoured)
{
    EnsureManagerActive();
    // The labels cover the default heap, the game-object allocator, the thread temp stack and the
    // temp-job allocator.
    for (MemoryLabel label : {kMemDefault, kMemBaseObject, kMemTempAlloc, kMemTempJobAlloc})
    {
        // Every requested alignment from 0 to 16 must come back at least 16-aligned.
        for (size_t alignment : {0, 1, 2, 4, 8, 16})
        {
            void* p = AllocateMemory(24, alignment, label);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, 16)) << label << " " << alignment;
            FreeMemory(p, label);
        }
        void* p = AllocateMemory(24, 64, label);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, 64)) << label;
        // A reallocation that grows the block must keep the 64-byte alignment it was asked for.
        void* q = ReallocateMemory(p, 3000, 64, label);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(IsAligned(q, 64)) << label;
        FreeMemory(q, label);
    }
}

TEST(MemoryManager, OverflowGuardBoundsAtSixteenAndLargerAlignments)
{
    EnsureManagerActive();
    // The refusing allocator counts each Allocate call, which shows whether a request got past the
    // size guard.
    RefusingAllocator refusing;
    ScopedCustomLabel custom(refusing);
    LogTest::PrintCapture capture;
    struct Case
    {
        size_t alignment;
        size_t firstRefused;
    };
    // In each case the first refused size plus the effective alignment equals 0xFFFF0000, with
    // alignments 0 and 8 counting as 16: 0xFFFEFFF0 + 16, 0xFFFEFFC0 + 64 and 0xFFFEF000 + 4096.
    for (Case c : {Case{0, 0xFFFEFFF0u}, Case{8, 0xFFFEFFF0u}, Case{16, 0xFFFEFFF0u}, Case{64, 0xFFFEFFC0u},
                   Case{4096, 0xFFFEF000u}})
    {
        int calls = refusing.allocateCalls;
        EXPECT_EQ(AllocateMemory(c.firstRefused, c.alignment, custom.Label(), kAllocateOptionMayFail),
                  nullptr);
        // An unchanged call count shows the guard rejected the size before the allocator was
        // asked.
        EXPECT_EQ(refusing.allocateCalls, calls) << c.alignment;
        std::vector<LogTest::PrintedText> texts = capture.Take();
        ASSERT_EQ(texts.size(), 1u) << c.alignment;
        EXPECT_NE(texts[0].text.find("Overflow in memory allocator."), std::string::npos);
        EXPECT_EQ(texts[0].channel, kLogChannelWarning); // a warning with AllocateOptionMayFail

        // One byte less passes the guard and reaches the allocator; it refuses quietly.
        EXPECT_EQ(AllocateMemory(c.firstRefused - 1, c.alignment, custom.Label(), kAllocateOptionMayFail),
                  nullptr);
        // Exactly one more call: the size just below the bound reaches the refusing allocator.
        EXPECT_EQ(refusing.allocateCalls, calls + 1) << c.alignment;
        // The refusal of the allocator prints nothing because kAllocateOptionMayFail is set.
        EXPECT_TRUE(capture.Take().empty());
    }
    // Without the option the overflow is an error.
    EXPECT_EQ(AllocateMemory(0xFFFEFFF0u, 16, kMemDefault), nullptr);
    std::vector<LogTest::PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 1u);
    // kMemDefault without kAllocateOptionMayFail raises the same overflow text on the error
    // channel.
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_NE(texts[0].text.find("Overflow in memory allocator."), std::string::npos);
    // Sizes beyond 32 bits never reach an allocator.
    EXPECT_EQ(AllocateMemory(size_t(-1), 16, custom.Label(), kAllocateOptionMayFail), nullptr);
    // Reallocation has the same guard and leaves the block alone.
    void* p = AllocateMemory(16, 16, kMemDefault);
    // The overflow guard also rejects this reallocation, which returns null.
    EXPECT_EQ(ReallocateMemory(p, 0xFFFEFFF0u, 16, kMemDefault, kAllocateOptionMayFail), nullptr);
    // The original block stays owned by the default heap, so it can still be freed.
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
    FreeMemory(p, kMemDefault);
    // Drains the output of the size_t(-1) request and the failed reallocation so that nothing is
    // left in the capture.
    capture.Take();
}

TEST(MemoryManager, OutOfMemoryReportWhenAnAllocatorRefuses)
{
    EnsureManagerActive();
    RefusingAllocator refusing;
    ScopedCustomLabel custom(refusing);
    // ScopedCustomLabel hands out a label in the custom range, which the report names "Custom".
    ASSERT_GE(custom.Label(), kMemFirstCustomLabel);
    LogTest::PrintCapture capture;
    // File and line are passed explicitly so that the report text below can be matched exactly.
    EXPECT_EQ(AllocateMemory(100, 32, custom.Label(), 0, "SomeFile.cpp", 123), nullptr);
    std::vector<LogTest::PrintedText> texts = capture.Take();
    // Without kAllocateOptionMayFail a refusal prints the report twice.
    ASSERT_EQ(texts.size(), 2u);
    const std::string expectedStart = "Could not allocate memory: System out of memory!\n"
                                      "Trying to allocate: 100B with 32 alignment. MemoryLabel: Custom\n"
                                      "Allocation happend at: Line:123 in SomeFile.cpp\n"
                                      "Memory overview\n\n";
    // First on the console, then logged (mode 0x8011 is an error).
    EXPECT_EQ(texts[0].channel, kLogChannelConsole);
    // rfind with position 0 returns 0 only when the text starts with expectedStart.
    EXPECT_EQ(texts[0].text.rfind(expectedStart, 0), 0u) << texts[0].text;
    EXPECT_EQ(texts[1].channel, kLogChannelError);
    EXPECT_EQ(texts[1].text.rfind(expectedStart, 0), 0u) << texts[1].text;

    const std::string& report = texts[0].text;
    size_t previous = 0;
    // Each name must be found after the previous one, which pins the overview to allocator index
    // order.
    for (const char* name : {"[ ALLOC_DEFAULT ]", "[ ALLOC_TEMP_JOB ]", "[ ALLOC_GAMEOBJECT ]",
                             "[ ALLOC_GFX ]", "[ ALLOC_PROFILER ]", "[ ALLOC_TEMP_THREAD ]"})
    {
        size_t at = report.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    // The trailing space before the newline is part of the line format.
    std::regex line(R"(\[ ALLOC_DEFAULT \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)");
    EXPECT_TRUE(std::regex_search(report, line)) << report;
    // The fallback heap is left out of the overview.
    EXPECT_EQ(report.find("ALLOC_FALLBACK"), std::string::npos);

    // With AllocateOptionMayFail nothing is printed.
    EXPECT_EQ(AllocateMemory(100, 16, custom.Label(), kAllocateOptionMayFail), nullptr);
    EXPECT_TRUE(capture.Take().empty());
    // Reallocating a null block is an allocation and reports the same way.
    EXPECT_EQ(ReallocateMemory(nullptr, 100, 16, custom.Label(), 0, "Other.cpp", 7), nullptr);
    EXPECT_NE(JoinTexts(capture.Take()).find("MemoryLabel: Custom"), std::string::npos);
    // Three calls reached the refusing allocator: the reported failure, the quiet one and the
    // reallocation of a null block.
    EXPECT_EQ(refusing.allocateCalls, 3);
}

TEST(MemoryManager, MemoryOverviewListsTheAllocatorsInOrder)
{
    EnsureManagerActive();
    std::string text = "before\n";
    // The overview is appended to the given string, and existing text is kept.
    GetMemoryManager().AppendMemoryOverview(text);
    std::regex overview(R"(^before\nMemory overview\n\n)"
                        R"(\[ ALLOC_DEFAULT \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)"
                        R"(\[ ALLOC_TEMP_JOB \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)"
                        R"(\[ ALLOC_GAMEOBJECT \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)"
                        R"(\[ ALLOC_GFX \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)"
                        R"(\[ ALLOC_PROFILER \] used: \d+B \| peak: \d+B \| reserved: \d+B \n)"
                        R"(\[ ALLOC_TEMP_THREAD \] used: \d+B \| peak: \d+B \| reserved: \d+B \n$)");
    // regex_match has to cover the whole string, so nothing but the six allocator lines may follow
    // the header.
    EXPECT_TRUE(std::regex_match(text, overview)) << text;
    // Any label in the custom range is named "Custom", even a slot with no allocator registered.
    EXPECT_STREQ(GetMemoryLabelName(kMemFirstCustomLabel + 3), "Custom");
}

TEST(MemoryManager, CustomSlotsFormAFreeList)
{
    EnsureManagerActive();
    MemoryManager& manager = GetMemoryManager();
    RefusingAllocator a, b, c;
    // Each AddCustomAllocator returns a free label in the custom range, or kMemInvalidLabel when
    // the range is full.
    MemoryLabel labelA = manager.AddCustomAllocator(&a);
    MemoryLabel labelB = manager.AddCustomAllocator(&b);
    ASSERT_NE(labelA, kMemInvalidLabel);
    EXPECT_NE(labelB, labelA);
    EXPECT_EQ(manager.GetAllocator(labelA), &a);
    EXPECT_EQ(manager.GetAllocator(labelB), &b);
    manager.RemoveCustomAllocator(labelA);
    // A removed slot resolves to null again.
    EXPECT_EQ(manager.GetAllocator(labelA), nullptr);
    manager.RemoveCustomAllocator(labelB);
    // The slot freed last is taken first.
    EXPECT_EQ(manager.AddCustomAllocator(&c), labelB);
    EXPECT_EQ(manager.AddCustomAllocator(&a), labelA);
    manager.RemoveCustomAllocator(labelA);
    // Both slots are freed again so that the exhaustion loop below starts from an empty range.
    manager.RemoveCustomAllocator(labelB);

    // All 512 slots, then none.
    std::vector<MemoryLabel> labels;
    // Registers the same allocator repeatedly until the manager refuses.
    for (;;)
    {
        MemoryLabel label = manager.AddCustomAllocator(&a);
        if (label == kMemInvalidLabel)
            break;
        labels.push_back(label);
        // Stops the test if the manager never refuses, instead of looping forever.
        ASSERT_LT(labels.size(), 600u);
    }
    // There are exactly 512 custom slots, all between kMemFirstCustomLabel and kMemLabelEnd.
    EXPECT_EQ(labels.size(), 512u);
    for (MemoryLabel label : labels)
    {
        EXPECT_GE(label, kMemFirstCustomLabel);
        EXPECT_LT(label, kMemLabelEnd);
        manager.RemoveCustomAllocator(label);
    }
}

TEST(MemoryManager, CustomAllocatorsTotalsAndOwnership)
{
    EnsureManagerActive();
    MemoryManager& manager = GetMemoryManager();
    SystemHeapAllocator customHeap("CUSTOM_HEAP");
    ScopedCustomLabel custom(customHeap);
    size_t allocatedBefore = manager.GetTotalAllocatedMemory();
    size_t reservedBefore = manager.GetTotalReservedMemory();
    char* p = static_cast<char*>(AllocateMemory(10000, 16, custom.Label()));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(customHeap.Contains(p));
    // At least, not exactly, 10000 bytes more, because the allocator's own overhead may be counted
    // as well.
    EXPECT_GE(manager.GetTotalAllocatedMemory(), allocatedBefore + 10000);
    EXPECT_GE(manager.GetTotalReservedMemory(), reservedBefore + 10000);
    // The unused reserve is derived as reserved minus allocated.
    EXPECT_EQ(manager.GetTotalUnusedReservedMemory(),
              manager.GetTotalReservedMemory() - manager.GetTotalAllocatedMemory());
    EXPECT_EQ(manager.FindOwner(p), &customHeap);

    // Reallocating with another label moves the block to that label's allocator.
    strcpy(p, "moved between allocators");
    // The block now lives in the default heap; the custom heap has given up the old address.
    char* moved = static_cast<char*>(ReallocateMemory(p, 20000, 16, kMemDefault));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "moved between allocators");
    EXPECT_FALSE(customHeap.Contains(p));
    EXPECT_TRUE(manager.GetAllocator(kMemDefault)->Contains(moved));

    // Freed with the wrong regular label: the owner search finds it.
    void* q = AllocateMemory(64, 16, custom.Label());
    // The kMemDefault allocator declines the block, the owner search finds the custom heap, and
    // its count goes back to zero.
    FreeMemory(q, kMemDefault);
    EXPECT_EQ(customHeap.GetNumberOfAllocations(), 0u);
    FreeMemory(moved, kMemDefault);
}

TEST(MemoryManager, ThreadWithoutStackIsServedByTempOverflow)
{
    EnsureManagerActive();
    MemoryManager& manager = GetMemoryManager();
    // kMemTempOverflow resolves to the allocator that serves temp requests on threads without a
    // stack.
    MemoryAllocator* overflow = manager.GetAllocator(kMemTempOverflow);
    TLSAllocator* threadTemp = manager.GetThreadTempAllocator();
    bool assigned = true;
    bool fromOverflow = false;
    bool freed = false;
    bool reallocated = false;
    std::thread worker(
        [&]
        {
            // A plain std::thread never ran MemoryManagerThreadInitialize, so no stack is assigned
            // to it.
            assigned = threadTemp->IsAssigned();
            void* p = AllocateMemory(256, 16, kMemTempAlloc);
            fromOverflow = p != nullptr && overflow->Contains(p);
            p = ReallocateMemory(p, 4096, 16, kMemTempAlloc);
            // Growing to 4096 bytes keeps the block in the overflow allocator with its exact size.
            reallocated = p != nullptr && overflow->Contains(p) && overflow->GetPtrSize(p) == 4096;
            FreeMemory(p, kMemTempAlloc);
            // Only the address is tested here; the block itself is not read.
            freed = !overflow->Contains(p);
        });
    worker.join();
    EXPECT_FALSE(assigned);
    EXPECT_TRUE(fromOverflow);
    EXPECT_TRUE(reallocated);
    EXPECT_TRUE(freed);
}

TEST(MemoryManager, TempAllocOnTheMainThreadComesFromItsStack)
{
    EnsureManagerActive();
    TLSAllocator* threadTemp = GetMemoryManager().GetThreadTempAllocator();
    // The main thread was given its temp stack during initialisation.
    ASSERT_TRUE(threadTemp->IsAssigned());
    ThreadStackAllocator* stack = threadTemp->GetCurrentStack();
    ASSERT_NE(stack, nullptr);
    // The main thread's stack spills into the temp-job allocator when it runs out of room.
    EXPECT_EQ(stack->GetFallbackLabel(), kMemTempJobAlloc);
    EXPECT_GE(stack->GetBlockSize(), size_t(MemoryManager::kMainThreadTempSize));
    void* p = AllocateMemory(100, 16, kMemTempAlloc);
    EXPECT_TRUE(stack->IsInsideBlock(p));
    EXPECT_EQ(GetMemoryManager().FindOwner(p), threadTemp);
    p = ReallocateMemory(p, 200, 16, kMemTempAlloc);
    EXPECT_TRUE(stack->IsInsideBlock(p));
    // Growing the newest block stays inside the stack block, and the reported size is exactly the
    // new 200 bytes.
    EXPECT_EQ(stack->GetPtrSize(p), 200u);
    FreeMemory(p, kMemTempAlloc);
    // Freeing the only block leaves the stack empty, so later tests start from an empty stack.
    EXPECT_TRUE(stack->IsEmpty());
}

TEST(MemoryManager, TempAllocFreedOutOfOrderThroughTheEntryPoints)
{
    EnsureManagerActive();
    ThreadStackAllocator* stack = GetMemoryManager().GetThreadTempAllocator()->GetCurrentStack();
    // The order checks below depend on these being the only blocks on the stack.
    ASSERT_TRUE(stack->IsEmpty());
    size_t allocations = stack->GetNumberOfAllocations();
    void* a = AllocateMemory(40, 16, kMemTempAlloc);
    void* b = AllocateMemory(40, 8, kMemTempAlloc);
    void* c = AllocateMemory(40, 64, kMemTempAlloc);
    // Larger alignments are honoured on the stack as well.
    EXPECT_TRUE(IsAligned(c, 64));
    EXPECT_EQ(stack->GetNumberOfAllocations(), allocations + 3);
    FreeMemory(b, kMemTempAlloc); // inner: marked only
    EXPECT_EQ(stack->GetNumberOfAllocations(), allocations + 2);
    FreeMemory(c, kMemTempAlloc); // newest: pops c and b
    EXPECT_EQ(stack->GetNumberOfAllocations(), allocations + 1);
    // With b and c popped, the next 16-aligned request of 40 bytes lands where b started.
    EXPECT_EQ(AllocateMemory(40, 16, kMemTempAlloc), b);
    FreeMemory(b, kMemTempAlloc);
    FreeMemory(a, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetNumberOfAllocations(), allocations);
    EXPECT_EQ(stack->GetAllocatedMemorySize(), 0u);
}

TEST(MemoryManager, MainThreadStackOverflowGoesToTempJobAndGrowsTheStack)
{
    EnsureManagerActive();
    MemoryManager& manager = GetMemoryManager();
    ThreadStackAllocator* stack = manager.GetThreadTempAllocator()->GetCurrentStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(stack->IsEmpty());
    MemoryAllocator* tempJob = manager.GetAllocator(kMemTempJobAlloc);
    size_t oldBlockSize = stack->GetBlockSize();
    // Bigger than the whole stack block, so it cannot fit and must spill.
    size_t size = oldBlockSize + 1000;
    size_t jobAllocations = tempJob->GetNumberOfAllocations();
    void* p = AllocateMemory(size, 16, kMemTempAlloc);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(stack->IsInsideBlock(p));
    EXPECT_TRUE(tempJob->Contains(p));
    EXPECT_EQ(tempJob->GetNumberOfAllocations(), jobAllocations + 1);
    // The stack records the spilled bytes, and freeing through the entry point clears them again.
    EXPECT_EQ(stack->GetOverflowBytes(), size);
    memset(p, 1, size);
    FreeMemory(p, kMemTempAlloc);
    EXPECT_EQ(stack->GetOverflowBytes(), 0u);
    EXPECT_EQ(tempJob->GetNumberOfAllocations(), jobAllocations);

    // The maintenance pass grows the stack after the spill; false keeps the manager running.
    manager.FrameMaintenance(false);
    uint64_t expected = 1;
    // Doubles while at most 1 MiB, then adds 1 MiB steps; were the old block 0x40000 bytes, the
    // target of 0x803E8 would give 0x100000.
    while (expected < size + oldBlockSize)
        expected = expected <= 0x100000 ? expected * 2 : expected + 0x100000;
    EXPECT_EQ(stack->GetBlockSize(), expected);
    EXPECT_EQ(stack->GetReservedMemorySize(), expected);
    // The peak of spilled bytes is reset once the stack has grown.
    EXPECT_EQ(stack->GetPeakOverflowBytes(), 0u);
    // The size that spilled before now fits inside the grown block.
    void* fits = AllocateMemory(size, 16, kMemTempAlloc);
    EXPECT_TRUE(stack->IsInsideBlock(fits));
    FreeMemory(fits, kMemTempAlloc);
}

TEST(MemoryManager, EngineThreadsGetTheirOwnStacks)
{
    EnsureManagerActive();
    TLSAllocator* threadTemp = GetMemoryManager().GetThreadTempAllocator();
    // Taken before the worker starts, so that the worker's stack shows up as the difference.
    size_t reservedBefore = threadTemp->GetReservedMemorySize();
    size_t blockSize = 0;
    size_t customBlockSize = 0;
    size_t resized = 0;
    MemoryLabel fallbackLabel = 0;
    bool inside = false;
    size_t reservedWhileRunning = 0;
    bool cleanedUp = false;
    std::thread worker(
        [&]
        {
            // Gives this thread a default stack of 0x10000 bytes that spills to kMemTempOverflow.
            MemoryManagerThreadInitialize();
            ThreadStackAllocator* stack = threadTemp->GetCurrentStack();
            blockSize = stack->GetBlockSize();
            fallbackLabel = stack->GetFallbackLabel();
            void* p = AllocateMemory(64, 16, kMemTempAlloc);
            inside = stack->IsInsideBlock(p);
            reservedWhileRunning = threadTemp->GetReservedMemorySize();
            FreeMemory(p, kMemTempAlloc);
            // Resizes the stack of the calling thread, here the worker's, to 256 KiB.
            GetMemoryManager().SetTempAllocatorSize(256 * 1024);
            resized = stack->GetBlockSize();
            // Cleanup releases the thread's stack and unassigns it, which the IsAssigned check
            // observes.
            MemoryManagerThreadCleanup();
            cleanedUp = !threadTemp->IsAssigned();
        });
    worker.join();
    std::thread custom(
        [&]
        {
            // An explicit size gives a stack of exactly that many bytes, 12345 here.
            MemoryManagerThreadInitialize(12345);
            customBlockSize = threadTemp->GetCurrentStack()->GetBlockSize();
            MemoryManagerThreadCleanup();
        });
    custom.join();
    EXPECT_EQ(blockSize, 0x10000u);
    EXPECT_EQ(fallbackLabel, kMemTempOverflow);
    EXPECT_TRUE(inside);
    EXPECT_EQ(reservedWhileRunning, reservedBefore + 0x10000u);
    EXPECT_EQ(resized, 256u * 1024u);
    EXPECT_TRUE(cleanedUp);
    EXPECT_EQ(customBlockSize, 12345u);
    // Both threads' stacks were released, so the reserve is back to its starting value.
    EXPECT_EQ(threadTemp->GetReservedMemorySize(), reservedBefore);
    // Thread cleanup on worker threads leaves the manager itself active.
    EXPECT_TRUE(GetMemoryManager().IsActive());
}

TEST(MemoryManager, TempJobAllocationsWithLabelTwo)
{
    EnsureManagerActive();
    MemoryAllocator* tempJob = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
    void* p = AllocateMemory(1000, 16, kMemTempJobAlloc);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tempJob->Contains(p));
    // The temp-job allocator reports the exact requested size.
    EXPECT_EQ(tempJob->GetPtrSize(p), 1000u);
    FreeMemory(p, kMemTempJobAlloc);
}

TEST(MemoryManager, GlobalNewAndDeleteFollowTheBuild)
{
    EnsureManagerActive();
    MemoryAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    int* array = new int[3];
    int* single = new int(5);
    Wide* wide = new Wide();
    // Zero-byte requests through both operator new forms are tracked, to compare the sizes they
    // receive.
    void* empty = ::operator new(0);
    void* emptyNoThrow = ::operator new(0, std::nothrow);
    // The aligned operator new keeps 64-byte alignment in either build.
    EXPECT_TRUE(IsAligned(wide, 64));
    // The branch depends on whether this build routes global new and delete to the manager.
    if (GlobalNewDeleteRoutedToMemoryManager())
    {
        EXPECT_TRUE(newDelete->Contains(array));
        EXPECT_TRUE(newDelete->Contains(single));
        EXPECT_TRUE(newDelete->Contains(wide));
        // The throwing form asks for 4 bytes when given 0, the no-throw form for 0 (which becomes 1).
        EXPECT_EQ(newDelete->GetPtrSize(empty), 4u);
        EXPECT_EQ(newDelete->GetPtrSize(emptyNoThrow), 1u);
        size_t allocations = newDelete->GetNumberOfAllocations();
        delete single;
        // A delete through the routed operator removes exactly one allocation from the
        // kMemNewDelete allocator.
        EXPECT_EQ(newDelete->GetNumberOfAllocations(), allocations - 1);
    }
    else
    {
        // Sanitizer builds leave new and delete to the sanitizer's runtime.
        EXPECT_FALSE(newDelete->Contains(array));
        // In this branch the blocks come from elsewhere, so the allocator does not contain them.
        EXPECT_FALSE(newDelete->Contains(single));
        delete single;
    }
    delete[] array;
    delete wide;
    ::operator delete(empty);
    ::operator delete(emptyNoThrow, std::nothrow);
}

// The shutdown path runs in a child process so that the rest of the tests keep an active manager.
TEST(MemoryManagerDeathTest, ShutdownReturnsEveryLabelToTheFallback)
{
    // The parent only makes sure the manager is up; everything after the fork runs in the child.
    EnsureManagerActive();
    // The child frees a temp-job block only after the maintenance pass has reported it as a leak,
    // then checks that every built-in label resolves to the fallback heap, that blocks of retired
    // allocators are ignored on free, and that MemoryManagerThreadInitialize does not restart the
    // manager, exiting with 0 only if all checks held.
    EXPECT_EXIT(
        {
            MemoryManager& manager = GetMemoryManager();
            void* live = AllocateMemory(64, 16, kMemDefault);
            void* job = AllocateMemory(64, 16, kMemTempJobAlloc);
            bool leakReported = false;
            {
                LogTest::PrintCapture capture;
                manager.FrameMaintenance(true);
                leakReported = JoinTexts(capture.Take())
                                   .find("There are remaining Allocations on the JobTempAlloc. "
                                         "This is a leak, and will impact performance") != std::string::npos;
            }
            FreeMemory(job, kMemTempJobAlloc);
            MemoryManagerThreadCleanup();
            bool ok = leakReported && !manager.IsActive() && manager.GetAllocatorCount() == 0 &&
                      manager.GetThreadTempAllocator() == nullptr;
            for (MemoryLabel label = 0; label < kMemBuiltinLabelCount; ++label)
                ok = ok && manager.GetAllocator(label) == manager.GetFallbackAllocator();
            size_t before = manager.GetFallbackAllocator()->GetNumberOfAllocations();
            void* after = AllocateMemory(64, 16, kMemTempAlloc);
            ok = ok && manager.GetFallbackAllocator()->Contains(after) &&
                 manager.GetFallbackAllocator()->GetNumberOfAllocations() == before + 1;
            FreeMemory(after, kMemDefault);
            ok = ok && manager.GetFallbackAllocator()->GetNumberOfAllocations() == before;
            // A block of an allocator that is gone is left alone.
            size_t fallbackAllocations = manager.GetFallbackAllocator()->GetNumberOfAllocations();
            FreeMemory(live, kMemDefault);
            ok = ok && manager.GetFallbackAllocator()->GetNumberOfAllocations() == fallbackAllocations;
            // A second initialisation does not bring the built-in allocators back.
            MemoryManagerThreadInitialize();
            ok = ok && !manager.IsActive();
            fflush(stdout);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
