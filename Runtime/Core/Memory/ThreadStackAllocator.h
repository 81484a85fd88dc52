#pragma once
// A stack of short-lived temporaries for one thread: allocation bumps, freeing the newest block pops it
// together with every older block already freed, freeing an inner block only marks it. Requests that do not
// fit go to the allocator of the fallback label; the block grows between frames to absorb that overflow.
// Used by its own thread only, without a lock.
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Memory/MemoryLabel.h"
#include "Core/Memory/SystemMemory.h"
#include <cstring>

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
    // One header per live allocation.
    size_t GetBookkeepingMemorySize() const override { return GetNumberOfAllocations() * kHeaderSize; }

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
    static size_t HeaderSize(const void* pointer)
    {
        return ReadHeader(static_cast<const char*>(pointer)).sizeAndFreed >> 1;
    }

    // The bump itself: the block for a request that fits in the stack, else null (nothing changed).
    inline void* AllocateInBlock(size_t size, size_t alignment);
    // Frees the newest block and pops the older ones already freed; false when pointer is not the newest.
    inline bool DeallocateIfNewest(void* pointer);

private:
    static constexpr size_t kFreedBit = 1;
    static Header ReadHeader(const char* pointer)
    {
        Header header;
        memcpy(&header, pointer - kHeaderSize, sizeof(header));
        return header;
    }
    static void WriteHeader(char* pointer, const Header& header)
    {
        memcpy(pointer - kHeaderSize, &header, sizeof(header));
    }

    MemoryAllocator* FallbackAllocator() const;
    void CountOut(char* pointer);

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    MemoryLabel m_FallbackLabel;
    char* m_Last = nullptr;
    uint64_t m_OverflowBytes = 0;
    uint64_t m_PeakOverflowBytes = 0;
};

void* ThreadStackAllocator::AllocateInBlock(size_t size, size_t alignment)
{
    uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    const char* top = m_Last ? m_Last + HeaderSize(m_Last) : m_Block;
    uintptr_t start = AlignUpAddress(reinterpret_cast<uintptr_t>(top), alignment);
    size_t headerRoom = AlignUpSize(kHeaderSize, alignment);
    if (m_Block == nullptr || start >= blockEnd || size > blockEnd - start ||
        AlignUpSize(size + headerRoom, alignment) > blockEnd - start)
        return nullptr;
    char* pointer = reinterpret_cast<char*>(start + headerRoom);
    WriteHeader(pointer, Header{m_Last, size << 1});
    m_Last = pointer;
    AddAllocationStats(size);
    return pointer;
}

bool ThreadStackAllocator::DeallocateIfNewest(void* pointer)
{
    char* block = static_cast<char*>(pointer);
    if (block != m_Last || block == nullptr)
        return false;
    Header header = ReadHeader(block);
    RemoveAllocationStats(header.sizeAndFreed >> 1);
    header.sizeAndFreed |= kFreedBit;
    WriteHeader(block, header);
    m_Last = header.previous;
    while (m_Last != nullptr && (ReadHeader(m_Last).sizeAndFreed & kFreedBit) != 0)
        m_Last = ReadHeader(m_Last).previous;
    return true;
}
