#pragma once
// A stack of short-lived temporaries for one thread: allocation bumps, freeing the newest block pops it
// together with every older block already freed, freeing an inner block only marks it. Requests that do not
// fit go to the allocator of the fallback label; the block grows between frames to absorb that overflow.
// Used by its own thread only, without a lock.
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Memory/MemoryLabel.h"

class ThreadStackAllocator : public MemoryAllocator
{
public:
    // The block comes from the system; with blockSize 0 or when the system refuses, every request falls back.
    ThreadStackAllocator(size_t blockSize, MemoryLabel fallbackLabel, const char* name);
    ~ThreadStackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    // Always true: a block not inside the stack belongs to the fallback label.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) override;
    void FrameMaintenance(bool cleanup) override;

    // Resizes the block keeping its contents, and sets blockSize and the reserved size to size.
    void SetBlockSize(size_t size);

    size_t GetBlockSize() const { return m_BlockSize; }
    MemoryLabel GetFallbackLabel() const { return m_FallbackLabel; }
    uint64_t GetOverflowBytes() const { return m_OverflowBytes; }
    uint64_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }
    bool IsEmpty() const { return m_Last == nullptr; }
    bool IsInsideBlock(const void* pointer) const;

    // Each allocation has a header just before it: the previous allocation (full pointer width), then
    // (size << 1) | freed.
    struct Header
    {
        char* previous;
        size_t sizeAndFreed;
    };
    static constexpr size_t kHeaderSize = sizeof(Header);
    // The size recorded in front of a block of a stack.
    static size_t HeaderSize(const void* pointer);

private:
    MemoryAllocator* FallbackAllocator() const;
    void CountOut(char* pointer);

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    MemoryLabel m_FallbackLabel;
    char* m_Last = nullptr;
    uint64_t m_OverflowBytes = 0;
    uint64_t m_PeakOverflowBytes = 0;
};
