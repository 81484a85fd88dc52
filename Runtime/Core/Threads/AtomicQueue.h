#pragma once
// Lock-free first-in first-out list with a dummy node. Pushers swap the tail pointer atomically and then
// link the former tail to their node; poppers advance the head with one compare-and-swap of {pointer, tag}.
// A pop returns the former dummy node carrying the payload of the node that becomes the new dummy, so the
// node a caller gets back is usually not the one it pushed, while the payload words travel in order.
// Between a pusher's tail swap and its link a pop may see the queue as ending early; that is one pusher's
// two instructions and the items show up right after.
#include "Core/Threads/AtomicNode.h"
#include "Core/Threads/TaggedPointer.h"
#include <atomic>
#include <cstdint>

class AtomicQueue
{
public:
    // The queue starts with the given node as its dummy.
    explicit AtomicQueue(AtomicQueueNode* dummy)
    {
        dummy->SetNext(nullptr);
        m_Head.store(TaggedPointer::Pack(dummy, 0), std::memory_order_relaxed);
        m_Tail.store(dummy, std::memory_order_relaxed);
    }
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Push(AtomicQueueNode* node) { PushAll(node, node); }

    // Pushes a chain already linked from first to last.
    void PushAll(AtomicQueueNode* first, AtomicQueueNode* last)
    {
        last->SetNext(nullptr);
        AtomicQueueNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
        previous->next.store(first, std::memory_order_release);
    }

    // Null when empty.
    AtomicQueueNode* Pop()
    {
        uint64_t head = m_Head.load(std::memory_order_acquire);
        for (;;)
        {
            AtomicQueueNode* dummy = TaggedPointer::GetPointer<AtomicQueueNode>(head);
            AtomicQueueNode* next =
                static_cast<AtomicQueueNode*>(dummy->next.load(std::memory_order_acquire));
            if (next == nullptr)
                return nullptr;
            void* payload0 = next->GetData(0);
            void* payload1 = next->GetData(1);
            void* payload2 = next->GetData(2);
            uint64_t newHead = TaggedPointer::Pack(next, TaggedPointer::GetTag(head) + 1);
            if (m_Head.compare_exchange_weak(head, newHead, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            {
                dummy->SetData(0, payload0);
                dummy->SetData(1, payload1);
                dummy->SetData(2, payload2);
                return dummy;
            }
        }
    }

    bool IsEmpty() const
    {
        AtomicQueueNode* dummy =
            TaggedPointer::GetPointer<AtomicQueueNode>(m_Head.load(std::memory_order_acquire));
        return dummy->next.load(std::memory_order_acquire) == nullptr;
    }

    // The current dummy; only meaningful once no thread uses the queue any more (to free it).
    AtomicQueueNode* GetDummy() const
    {
        return TaggedPointer::GetPointer<AtomicQueueNode>(m_Head.load(std::memory_order_acquire));
    }

private:
    alignas(64) std::atomic<uint64_t> m_Head{0};
    alignas(64) std::atomic<AtomicQueueNode*> m_Tail{nullptr};
    char m_Padding[64 - sizeof(std::atomic<AtomicQueueNode*>)] = {};
};
