/*
 * Recycles job nodes and group queue nodes through two lock-free stacks shared by every job queue.
 * A group is never stored alone: its queue node goes on the stack and data slot 0 of that node
 * points at the group, so both are reused and deleted together. A user count tracks live queues,
 * and when it drops to zero both stacks are emptied into the allocator.
 */
#include "Core/Jobs/JobFreeLists.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/AtomicStack.h"
#include <atomic>
#include <new>

namespace
{
AtomicStack gFreeJobNodes;
AtomicStack gFreeGroupNodes;
std::atomic<int32_t> gQueueUsers{0};

template <typename T> T* NewNode()
{
    void* memory = AllocateMemory(sizeof(T), 16, kMemThread, 0, __FILE__, __LINE__);
    return new (memory) T();
}

template <typename T> void DeleteNode(T* node)
{
    node->~T();
    FreeMemory(node, kMemThread);
}

void ReleaseFreeLists()
{
    for (AtomicNode* node = gFreeJobNodes.PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        DeleteNode(static_cast<JobNode*>(node));
        node = next;
    }
    for (AtomicNode* node = gFreeGroupNodes.PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        AtomicQueueNode* queueNode = static_cast<AtomicQueueNode*>(node);
        // The group is reached through the node's data slot and deleted before its node.
        DeleteNode(static_cast<JobGroup*>(queueNode->GetData(0)));
        DeleteNode(queueNode);
        node = next;
    }
}
} // namespace

JobNode* AllocateJobNode()
{
    // A popped node keeps whatever fields its last use left; callers set every field they rely on.
    AtomicNode* node = gFreeJobNodes.Pop();
    if (node != nullptr)
        return static_cast<JobNode*>(node);
    return NewNode<JobNode>();
}

void FreeJobNode(JobNode* node)
{
    gFreeJobNodes.Push(node);
}

JobGroup* AllocateJobGroup()
{
    AtomicQueueNode* queueNode = static_cast<AtomicQueueNode*>(gFreeGroupNodes.Pop());
    if (queueNode != nullptr)
    {
        // The group is re-tied to the node it came back on.
        JobGroup* group = static_cast<JobGroup*>(queueNode->GetData(0));
        group->queueNode = queueNode;
        return group;
    }
    JobGroup* group = NewNode<JobGroup>();
    queueNode = NewNode<AtomicQueueNode>();
    queueNode->SetData(0, group);
    group->queueNode = queueNode;
    return group;
}

void FreeJobGroup(JobGroup* group)
{
    gFreeGroupNodes.Push(group->queueNode);
}

AtomicQueueNode* AllocateQueueNode()
{
    return NewNode<AtomicQueueNode>();
}

void DeleteQueueNode(AtomicQueueNode* node)
{
    DeleteNode(node);
}

void RegisterJobQueueUser()
{
    gQueueUsers.fetch_add(1);
}

void UnregisterJobQueueUser()
{
    // fetch_sub returns the old count, so only the thread that takes it from 1 to 0 releases the
    // lists.
    if (gQueueUsers.fetch_sub(1) == 1)
        ReleaseFreeLists();
}

namespace
{
size_t CountChain(AtomicStack& stack)
{
    // Only meaningful while no other thread uses the list.
    AtomicNode* first = stack.PopAll();
    if (first == nullptr)
        return 0;
    size_t count = 1;
    AtomicNode* last = first;
    while (last->Next() != nullptr)
    {
        last = last->Next();
        ++count;
    }
    stack.PushAll(first, last);
    return count;
}
} // namespace

size_t CountFreeJobNodes()
{
    return CountChain(gFreeJobNodes);
}

size_t CountFreeJobGroups()
{
    return CountChain(gFreeGroupNodes);
}
