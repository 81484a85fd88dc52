#pragma once
// A stack of short-lived temporaries for one thread: allocation bumps, freeing the newest block pops it
// together with every older block already freed, freeing an inner block only marks it. Requests that do not
// fit go to the allocator of the fallback label; the block grows between frames to absorb that overflow.
// Used by its own thread only, without a lock; its statistics may be read from any thread.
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

    size_t GetAllocatedMemorySize() const override
    {
        return LiveBytes(m_Live.load(std::memory_order_relaxed));
    }
    size_t GetNumberOfAllocations() const override
    {
        return LiveCount(m_Live.load(std::memory_order_relaxed));
    }
    // One header per live allocation.
    size_t GetBookkeepingMemorySize() const override { return GetNumberOfAllocations() * kHeaderSize; }

    // Resizes the block keeping its contents, and sets blockSize and the reserved size to size.
    void SetBlockSize(size_t size);

    size_t GetBlockSize() const { return size_t(m_End - m_Block); }
    MemoryLabel GetFallbackLabel() const { return m_FallbackLabel; }
    uint64_t GetOverflowBytes() const { return m_OverflowBytes; }
    uint64_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }
    bool IsEmpty() const { return m_LastOffset == 0; }
    bool IsInsideBlock(const void* pointer) const;

    // Each allocation has an 8-byte header just before it: the previous live allocation as an offset from
    // the start of the stack's block (0: none), then (size << 1) | freed. Offsets rather than addresses keep
    // the chain valid when the block moves.
    struct Header
    {
        uint32_t previous;
        uint32_t sizeAndFreed;
    };
    static constexpr size_t kHeaderSize = sizeof(Header);
    // Blocks hold at most 4 GiB so that offsets fit the header; a request of 2 GiB or more falls back.
    static constexpr size_t kMaxBlockSize = 0xFFFFFFF0u;
    static constexpr size_t kMaxInBlockRequest = 0x7FFFFFFFu;

    // The size recorded in front of a block of a stack.
    static size_t HeaderSize(const void* pointer)
    {
        return ReadHeader(static_cast<const char*>(pointer)).sizeAndFreed >> 1;
    }
    // The allocation made before pointer that was still live when pointer was made, or null.
    char* PreviousAllocation(const void* pointer) const
    {
        uint32_t previous = ReadHeader(static_cast<const char*>(pointer)).previous;
        return previous ? m_Block + previous : nullptr;
    }

    // The bump itself: the block for a request that fits in the stack, else null (nothing changed).
    inline void* AllocateInBlock(size_t size, size_t alignment);
    // Frees the newest block and pops the older ones already freed; false when pointer is not the newest.
    inline bool DeallocateIfNewest(void* pointer);

private:
    static constexpr uint32_t kFreedBit = 1;
    // The live allocations of the block: their count in the high half, their bytes in the low half (both stay
    // below 2^32, the block being smaller than that), so that one update counts an allocation in or out.
    static constexpr uint64_t kOneAllocation = uint64_t(1) << 32;
    static size_t LiveCount(uint64_t live) { return size_t(live >> 32); }
    static size_t LiveBytes(uint64_t live) { return size_t(live & 0xFFFFFFFFu); }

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
    // Adds change to the live counter (an allocation, or the size change of an in-place resize, which wraps
    // around for a shrink) and raises the peak; only the owning thread writes.
    void AddLive(uint64_t change)
    {
        uint64_t live = m_Live.load(std::memory_order_relaxed) + change;
        m_Live.store(live, std::memory_order_relaxed);
        m_PeakUsedBytes.Max(LiveBytes(live));
    }
    void RemoveLive(uint64_t change)
    {
        m_Live.store(m_Live.load(std::memory_order_relaxed) - change, std::memory_order_relaxed);
    }
    // Makes offset (0: none) the newest live allocation, skipping down over allocations already freed.
    inline void PopTo(uint32_t offset);
    void UseBlock(char* block, size_t size);

    // The block, its end, and the end of the newest live allocation (the block start when nothing is live).
    char* m_Block = nullptr;
    char* m_End = nullptr;
    char* m_Top = nullptr;
    // The newest live allocation as an offset from m_Block, 0 when nothing is live.
    uint32_t m_LastOffset = 0;
    MemoryLabel m_FallbackLabel;
    std::atomic<uint64_t> m_Live{0};
    uint64_t m_OverflowBytes = 0;
    uint64_t m_PeakOverflowBytes = 0;
};

void* ThreadStackAllocator::AllocateInBlock(size_t size, size_t alignment)
{
    uintptr_t start = AlignUpAddress(reinterpret_cast<uintptr_t>(m_Top), alignment);
    uintptr_t pointer = start + AlignUpSize(kHeaderSize, alignment);
    // The header and the size rounded up to the alignment must end inside the block; with the end rounded
    // down to the alignment that is the same as pointer + size not passing it.
    uintptr_t end = reinterpret_cast<uintptr_t>(m_End) & ~uintptr_t(alignment - 1);
    if (size > kMaxInBlockRequest || pointer + size > end)
        return nullptr;
    char* result = reinterpret_cast<char*>(pointer);
    WriteHeader(result, Header{m_LastOffset, uint32_t(size << 1)});
    m_LastOffset = uint32_t(result - m_Block);
    m_Top = result + size;
    AddLive(kOneAllocation | size);
    return result;
}

void ThreadStackAllocator::PopTo(uint32_t offset)
{
    while (offset != 0)
    {
        Header header = ReadHeader(m_Block + offset);
        if ((header.sizeAndFreed & kFreedBit) == 0)
        {
            m_LastOffset = offset;
            m_Top = m_Block + offset + (header.sizeAndFreed >> 1);
            return;
        }
        offset = header.previous;
    }
    m_LastOffset = 0;
    m_Top = m_Block;
}

bool ThreadStackAllocator::DeallocateIfNewest(void* pointer)
{
    char* block = static_cast<char*>(pointer);
    if (m_LastOffset == 0 || block != m_Block + m_LastOffset)
        return false;
    // A popped block lies above the top; its freed mark would never be read, so it is not written.
    Header header = ReadHeader(block);
    RemoveLive(kOneAllocation | (header.sizeAndFreed >> 1));
    PopTo(header.previous);
    return true;
}
