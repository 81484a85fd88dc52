#pragma once
// Nodes of the lock-free stacks and queues. The link is the first word; it is atomic because a thread that
// lost a race may still read the link of a node that another thread already took and reuses. Nodes must be
// 16-byte aligned (see TaggedPointer.h).
#include <atomic>

struct alignas(16) AtomicNode
{
    std::atomic<AtomicNode*> next{nullptr};

    AtomicNode* Next() const { return next.load(std::memory_order_relaxed); }
    void SetNext(AtomicNode* node) { next.store(node, std::memory_order_relaxed); }
};

// Queue node: the link and three payload words. The payload words are atomic for the same reason as the
// link: a popper reads the payload of the next node before its swap, which may lose against a pop that
// hands the node on to a new owner.
struct alignas(16) AtomicQueueNode : AtomicNode
{
    std::atomic<void*> data[3] = {nullptr, nullptr, nullptr};

    void* GetData(int i) const { return data[i].load(std::memory_order_relaxed); }
    void SetData(int i, void* value) { data[i].store(value, std::memory_order_relaxed); }
};
