/*
 * Tests the lock-free building blocks: one 64-bit word holding a pointer and a wrapping tag, an
 * intrusive stack whose tag counts changes, and a queue that always keeps one dummy node. Pop on
 * that queue hands back a node other than the one pushed, carrying that node's payload.
 * Single-threaded tests pin the exact order. The threaded tests check that no stack node is held
 * by two threads at once, and that every queued item arrives exactly once and in each producer's
 * order.
 */
#include "Core/Threads/AtomicQueue.h"
#include "Core/Threads/AtomicStack.h"
#include "Core/Threads/TaggedPointer.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// Aligned to 16 bytes, as the storage that CanPack accepts here is. value names the node in the
// threaded test.
struct alignas(16) TestNode : AtomicNode
{
    int value = 0;
};
} // namespace

TEST(ThreadsTaggedPointer, PacksPointerAndTagIntoOneWord)
{
    alignas(16) static char storage[64];
    // Packs a pointer 16 bytes into the storage with tag 7, and both come back unchanged.
    uint64_t word = TaggedPointer::Pack(storage + 16, 7);
    EXPECT_EQ(TaggedPointer::GetPointer<char>(word), storage + 16);
    EXPECT_EQ(TaggedPointer::GetTag(word), 7u);
    EXPECT_TRUE(TaggedPointer::CanPack(storage));
    // Tags wrap with the width of the tag field.
    EXPECT_EQ(TaggedPointer::AddToTag(TaggedPointer::kTagMask, 1), 0u);
    // Tag bits beyond the mask are dropped: mask + 1 wraps to 0, so mask + 3 gives 2, and the
    // pointer is unaffected.
    uint64_t wrapped = TaggedPointer::Pack(storage, TaggedPointer::kTagMask + 3);
    EXPECT_EQ(TaggedPointer::GetTag(wrapped), 2u);
    EXPECT_EQ(TaggedPointer::GetPointer<char>(wrapped), storage);
}

TEST(ThreadsAtomicStack, IsLastInFirstOutAndCountsChanges)
{
    AtomicStack stack;
    TestNode nodes[3];
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), nullptr);
    // The tag is read after the failed pop. Three pushes and three successful pops then add 6, so
    // the final empty pop adds nothing.
    uint32_t tag = stack.GetTag();
    for (TestNode& node : nodes)
        stack.Push(&node);
    EXPECT_EQ(stack.GetTag(), tag + 3);
    EXPECT_EQ(stack.Pop(), &nodes[2]);
    EXPECT_EQ(stack.Pop(), &nodes[1]);
    EXPECT_EQ(stack.Pop(), &nodes[0]);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.GetTag(), tag + 6);
}

TEST(ThreadsAtomicStack, ChainComesOffInChainOrderAndPopAllTakesEverything)
{
    AtomicStack stack;
    TestNode single;
    TestNode chain[3];
    stack.Push(&single);
    // The caller links the chain before PushAll, which takes its first and last nodes.
    chain[0].SetNext(&chain[1]);
    chain[1].SetNext(&chain[2]);
    // The chain goes on top as a whole, with its first node on top, above single.
    stack.PushAll(&chain[0], &chain[2]);
    EXPECT_EQ(stack.Pop(), &chain[0]);
    EXPECT_EQ(stack.Pop(), &chain[1]);
    EXPECT_EQ(stack.Pop(), &chain[2]);
    EXPECT_EQ(stack.Pop(), &single);

    stack.PushAll(&chain[0], &chain[2]);
    // PopAll takes the whole chain at once, still linked and ending in null, and returns null on
    // an empty stack.
    AtomicNode* all = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(all, &chain[0]);
    EXPECT_EQ(all->Next(), &chain[1]);
    EXPECT_EQ(all->Next()->Next(), &chain[2]);
    EXPECT_EQ(all->Next()->Next()->Next(), nullptr);
    EXPECT_EQ(stack.PopAll(), nullptr);
}

// Threads pop nodes and push them straight back; every node must stay in exactly one place.
TEST(ThreadsAtomicStack, ConcurrentPopPushKeepsEveryNode)
{
    constexpr int kNodes = 64;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<TestNode> nodes(kNodes);
    AtomicStack stack;
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].value = i;
        stack.Push(&nodes[i]);
    }
    // One counter per node, raised while a thread holds it, to catch two threads holding the same
    // node.
    std::vector<std::atomic<int>> owners(kNodes);
    std::atomic<int> doubleOwned{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    TestNode* node = static_cast<TestNode*>(stack.Pop());
                    // Other threads may hold every node at this moment; an empty pop just uses up
                    // the round.
                    if (node == nullptr)
                        continue;
                    // fetch_add returns the earlier count, so any nonzero value means another
                    // thread already held this node.
                    if (owners[node->value].fetch_add(1) != 0)
                        doubleOwned.fetch_add(1);
                    owners[node->value].fetch_sub(1);
                    stack.Push(node);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(doubleOwned.load(), 0);
    std::vector<bool> seen(kNodes, false);
    int count = 0;
    // Draining afterwards must give each of the 64 nodes exactly once.
    while (TestNode* node = static_cast<TestNode*>(stack.Pop()))
    {
        EXPECT_FALSE(seen[node->value]);
        seen[node->value] = true;
        ++count;
    }
    EXPECT_EQ(count, kNodes);
}

TEST(ThreadsAtomicQueue, IsFirstInFirstOutAndPayloadTravelsToTheReturnedNode)
{
    AtomicQueueNode nodes[4];
    // The queue is built around a dummy node and counts as empty while it holds only that dummy.
    AtomicQueue queue(&nodes[0]);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), nullptr);
    int a = 1, b = 2, c = 3;
    // Payload slots are indexed; nodes[3] fills slots 0 and 2 to show that more than one slot
    // moves.
    nodes[1].SetData(0, &a);
    nodes[2].SetData(0, &b);
    nodes[3].SetData(0, &c);
    nodes[3].SetData(2, &a);
    queue.Push(&nodes[1]);
    queue.Push(&nodes[2]);
    queue.Push(&nodes[3]);
    AtomicQueueNode* first = queue.Pop();
    // The former dummy comes back carrying the payload of the node that became the new dummy.
    EXPECT_EQ(first, &nodes[0]);
    EXPECT_EQ(first->GetData(0), &a);
    // nodes[1] comes back with b, taken from nodes[2], which becomes the new dummy.
    AtomicQueueNode* second = queue.Pop();
    EXPECT_EQ(second, &nodes[1]);
    EXPECT_EQ(second->GetData(0), &b);
    // The third node returned carries both slots of nodes[3], c and a.
    AtomicQueueNode* third = queue.Pop();
    EXPECT_EQ(third->GetData(0), &c);
    EXPECT_EQ(third->GetData(2), &a);
    EXPECT_EQ(queue.Pop(), nullptr);
    // The last node pushed stays inside as the dummy. The caller gets back the other three nodes,
    // not the same three it pushed.
    EXPECT_EQ(queue.GetDummy(), &nodes[3]);
}

TEST(ThreadsAtomicQueue, PushAllKeepsChainOrder)
{
    AtomicQueueNode dummy;
    AtomicQueueNode chain[3];
    int values[3] = {10, 20, 30};
    AtomicQueue queue(&dummy);
    for (int i = 0; i < 3; ++i)
    {
        chain[i].SetData(0, &values[i]);
        if (i > 0)
            chain[i - 1].SetNext(&chain[i]);
    }
    // The chain is linked by hand, then queued in one call, and pops in link order.
    queue.PushAll(&chain[0], &chain[2]);
    for (int i = 0; i < 3; ++i)
    {
        AtomicQueueNode* node = queue.Pop();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetData(0), &values[i]);
    }
    EXPECT_TRUE(queue.IsEmpty());
}

// Several producers and consumers: every item arrives exactly once, and each producer's items arrive in
// the order they were pushed.
TEST(ThreadsAtomicQueue, ConcurrentProducersAndConsumersDeliverEachItemOnceInOrder)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kItems = 20000;
    // One node more than there are items, for the starting dummy.
    std::vector<AtomicQueueNode> nodes(kProducers * kItems + 1);
    AtomicQueue queue(&nodes.back());
    std::vector<std::atomic<int>> received(kProducers * kItems);
    std::atomic<int> total{0};
    std::atomic<int> outOfOrder{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kItems; ++i)
                {
                    AtomicQueueNode* node = &nodes[p * kItems + i];
                    // Each item's payload is its producer index and sequence number, stored as
                    // pointer-sized values.
                    node->SetData(0, reinterpret_cast<void*>(uintptr_t(p)));
                    node->SetData(1, reinterpret_cast<void*>(uintptr_t(i)));
                    queue.Push(node);
                }
            });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back(
            [&]
            {
                std::vector<int> lastSeen(kProducers, -1);
                // Consumers retry on an empty pop until all items have been counted.
                while (total.load() < kProducers * kItems)
                {
                    AtomicQueueNode* node = queue.Pop();
                    if (node == nullptr)
                        continue;
                    // The node returned may have been pushed by another producer; only its payload
                    // slots say which item it is.
                    int p = int(reinterpret_cast<uintptr_t>(node->GetData(0)));
                    int i = int(reinterpret_cast<uintptr_t>(node->GetData(1)));
                    // lastSeen belongs to one consumer, so this checks that each consumer sees a
                    // producer's items in increasing order.
                    if (i <= lastSeen[p])
                        outOfOrder.fetch_add(1);
                    lastSeen[p] = i;
                    received[p * kItems + i].fetch_add(1);
                    total.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(outOfOrder.load(), 0);
    int wrong = 0;
    for (std::atomic<int>& count : received)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(queue.IsEmpty());
}
