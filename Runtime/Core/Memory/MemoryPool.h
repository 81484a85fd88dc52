#pragma once
// Fixed-size elements for node-based containers, carved from bubbles of bubbleSize bytes and kept on a free
// list linked through the first word of each free element. Not thread-safe: one thread at a time.
#include "Core/Memory/MemoryLabel.h"
#include <cstddef>

class MemoryPool
{
public:
    MemoryPool(const char* name, size_t elementSize, size_t bubbleSize, MemoryLabel label = kMemPoolAlloc,
               size_t alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate(size_t size);
    void* Allocate() { return Allocate(m_ElementSize); }
    // Makes the element available again at once; no checks.
    void Deallocate(void* element);
    // Frees every bubble and the bubble list.
    void Clear();

    void SetAllowGrow(bool allowGrow) { m_AllowGrow = allowGrow; }
    bool GetAllowGrow() const { return m_AllowGrow; }
    const char* GetName() const { return m_Name; }
    size_t GetElementSize() const { return m_ElementSize; }
    size_t GetBubbleSize() const { return m_BubbleSize; }
    size_t GetElementsPerBubble() const { return m_ElementsPerBubble; }
    size_t GetBubbleCount() const { return m_BubbleCount; }

    // Pools behind the engine's static containers register here; every registered pool is cleared at
    // process exit (or earlier through ReleaseRegisteredPools).
    void RegisterForRelease();
    static void ReleaseRegisteredPools();

    // The configuration node containers use unless they choose their own.
    static constexpr const char* kDefaultName = "mempoolalloc";
    static constexpr size_t kDefaultBubbleSize = 0x8000;
    static constexpr MemoryLabel kDefaultLabel = kMemPoolAlloc;
    static constexpr size_t kDefaultAlignment = 16;

private:
    void AddBubble();

    const char* m_Name;
    size_t m_ElementSize;
    size_t m_BubbleSize;
    size_t m_ElementsPerBubble;
    size_t m_Alignment;
    MemoryLabel m_Label;
    bool m_AllowGrow = true;
    bool m_Registered = false;
    void** m_Bubbles = nullptr;
    size_t m_BubbleCount = 0;
    size_t m_BubbleCapacity = 0;
    void* m_FreeList = nullptr;
    MemoryPool* m_NextRegistered = nullptr;
};
