#pragma once
// Lock-free last-in first-out list of AtomicNodes. The head is {top, tag} in one word (TaggedPointer.h);
// every successful change increments the tag and is one compare-and-swap of the whole head, so a node that
// is popped and pushed again between another thread's read and its swap is not mistaken for an unchanged top.
// Nodes are never freed while a stack may still be read; their owners recycle them.
#include "Core/Threads/AtomicNode.h"
#include "Core/Threads/TaggedPointer.h"
#include <atomic>
#include <cstdint>

class AtomicStack
{
public:
    constexpr AtomicStack() = default;
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node) { PushAll(node, node); }

    // Pushes a chain that is already linked from first to last; first comes off first.
    void PushAll(AtomicNode* first, AtomicNode* last)
    {
        uint64_t head = m_Head.load(std::memory_order_relaxed);
        for (;;)
        {
            last->SetNext(TaggedPointer::GetPointer<AtomicNode>(head));
            uint64_t next = TaggedPointer::Pack(first, TaggedPointer::GetTag(head) + 1);
            if (m_Head.compare_exchange_weak(head, next, std::memory_order_release,
                                             std::memory_order_relaxed))
                return;
        }
    }

    // Null when empty.
    AtomicNode* Pop()
    {
        uint64_t head = m_Head.load(std::memory_order_acquire);
        for (;;)
        {
            AtomicNode* top = TaggedPointer::GetPointer<AtomicNode>(head);
            if (top == nullptr)
                return nullptr;
            uint64_t next = TaggedPointer::Pack(top->Next(), TaggedPointer::GetTag(head) + 1);
            if (m_Head.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
                return top;
        }
    }

    // Takes the whole chain at once; null when empty.
    AtomicNode* PopAll()
    {
        uint64_t head = m_Head.load(std::memory_order_acquire);
        for (;;)
        {
            AtomicNode* top = TaggedPointer::GetPointer<AtomicNode>(head);
            if (top == nullptr)
                return nullptr;
            uint64_t next = TaggedPointer::Pack(nullptr, TaggedPointer::GetTag(head) + 1);
            if (m_Head.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
                return top;
        }
    }

    bool IsEmpty() const
    {
        return TaggedPointer::GetPointer<AtomicNode>(m_Head.load(std::memory_order_acquire)) == nullptr;
    }
    uint32_t GetTag() const { return TaggedPointer::GetTag(m_Head.load(std::memory_order_relaxed)); }

private:
    alignas(64) std::atomic<uint64_t> m_Head{0};
    char m_Padding[64 - sizeof(std::atomic<uint64_t>)] = {};
};
