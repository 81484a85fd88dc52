/*
 * Implements the thread stack. A block from SystemAllocate serves bump allocations, each preceded
 * by an 8-byte header that links it by offset to the previous live allocation. Requests that do
 * not fit, and pointers outside the block, go to the allocator the memory manager returns for the
 * fallback label. m_OverflowBytes tracks the fallback's current share and m_PeakOverflowBytes its
 * high point. When the stack is empty and nothing overflows, FrameMaintenance swaps in a block
 * sized for the old one plus that peak. SetBlockSize instead resizes with SystemReallocate,
 * relying on the offset chain staying valid after a move.
 */
#include "Core/Memory/ThreadStackAllocator.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Memory/SystemMemory.h"
#include <cstring>

namespace
{
// Requests sent to the fallback get at least 16-byte alignment, even when the caller asked for
// less.
constexpr size_t kFallbackMinAlignment = 16;
constexpr uint64_t kGrowthDoublingLimit = 0x100000;
constexpr uint64_t kGrowthStep = 0x100000;

size_t FallbackAlignment(size_t alignment)
{
    return alignment < kFallbackMinAlignment ? kFallbackMinAlignment : alignment;
}
} // namespace

ThreadStackAllocator::ThreadStackAllocator(size_t blockSize, MemoryLabel fallbackLabel, const char* name)
    : MemoryAllocator(name), m_FallbackLabel(fallbackLabel)
{
    char* block = nullptr;
    // A size above kMaxBlockSize is refused just like 0, leaving no block, so every request falls
    // back.
    if (blockSize != 0 && blockSize <= kMaxBlockSize)
        block = static_cast<char*>(SystemAllocate(blockSize));
    // When no block was obtained, size 0 makes m_End equal m_Block, so IsInsideBlock is false for
    // every pointer.
    UseBlock(block, block ? blockSize : 0);
}

ThreadStackAllocator::~ThreadStackAllocator()
{
    SystemFree(m_Block);
}

// Takes block as the stack's block; nothing may be live.
void ThreadStackAllocator::UseBlock(char* block, size_t size)
{
    m_Block = block;
    m_End = block + size;
    m_Top = block;
    m_LastOffset = 0;
    // The whole block is reported as reserved, however much of it is live.
    m_ReservedBytes.Set(size);
}

MemoryAllocator* ThreadStackAllocator::FallbackAllocator() const
{
    // The allocator is looked up on every call and never cached.
    return GetMemoryManager().GetAllocator(m_FallbackLabel);
}

bool ThreadStackAllocator::IsInsideBlock(const void* pointer) const
{
    const char* at = static_cast<const char*>(pointer);
    return m_Block != nullptr && at >= m_Block && at < m_End;
}

void* ThreadStackAllocator::Allocate(size_t size, size_t alignment)
{
    // With alignment 0, AlignUpAddress would mask every address down to 0.
    if (alignment == 0)
        alignment = 1;
    if (void* pointer = AllocateInBlock(size, alignment))
        return pointer;
    MemoryAllocator* fallback = FallbackAllocator();
    if (fallback == nullptr)
        return nullptr;
    void* pointer = fallback->Allocate(size, FallbackAlignment(alignment));
    if (pointer)
    {
        // The fallback's own reported size is counted, not the request, so the subtractions in
        // TryDeallocate and Reallocate cancel it exactly.
        m_OverflowBytes += fallback->GetPtrSize(pointer);
        if (m_OverflowBytes > m_PeakOverflowBytes)
            m_PeakOverflowBytes = m_OverflowBytes;
    }
    return pointer;
}

bool ThreadStackAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    char* block = static_cast<char*>(pointer);
    // The newest block also lies inside the block, so it is tested first; otherwise it would only
    // be marked instead of popped.
    if (DeallocateIfNewest(block))
        return true;
    if (IsInsideBlock(block))
    {
        // An inner block is only marked; it goes when everything above it has gone.
        Header header = ReadHeader(block);
        // The live counter drops now, so statistics treat a marked block as gone while its bytes
        // stay below the top until the pop.
        RemoveLive(kOneAllocation | (header.sizeAndFreed >> 1));
        // PopTo reads this bit later to skip the block once everything above it has gone.
        header.sizeAndFreed |= kFreedBit;
        WriteHeader(block, header);
        return true;
    }
    MemoryAllocator* fallback = FallbackAllocator();
    if (fallback)
    {
        // Any other pointer is taken to be the fallback's; its size is read before Deallocate,
        // while the pointer is still valid.
        m_OverflowBytes -= fallback->GetPtrSize(pointer);
        fallback->Deallocate(pointer);
    }
    return true;
}

void ThreadStackAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

void* ThreadStackAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment == 0)
        alignment = 1;
    char* block = static_cast<char*>(pointer);

    if (IsInsideBlock(block))
    {
        size_t oldSize = HeaderSize(block);
        // This mask test needs a power-of-two alignment. For example, a block at an address ending
        // in 0x08 fails for alignment 16 and is moved.
        bool aligned = (reinterpret_cast<uintptr_t>(block) & (alignment - 1)) == 0;
        bool newest = m_LastOffset != 0 && block == m_Block + m_LastOffset;
        // An inner block may only shrink in place, since growing it would overwrite later blocks;
        // only the newest block may grow into the free space above it.
        if (aligned && (size <= oldSize || newest) && m_LastOffset != 0 && size <= kMaxInBlockRequest)
        {
            // In place while the new size stays below the old size plus the room between the aligned end
            // of the newest block and the end of the stack.
            intptr_t room = intptr_t(reinterpret_cast<uintptr_t>(m_End)) -
                            intptr_t(AlignUpAddress(reinterpret_cast<uintptr_t>(m_Top), alignment));
            // For example, take a newest block of 32 bytes with 96 bytes from the aligned top to
            // the end. A request of 100 passes (100 < 128) and the top becomes block + 100; a
            // request of 128 is moved instead.
            if (intptr_t(size) < intptr_t(oldSize) + room)
            {
                Header header = ReadHeader(block);
                header.sizeAndFreed = uint32_t(size << 1);
                WriteHeader(block, header);
                // Unsigned wrap-around turns a shrink into a subtraction from the byte count.
                AddLive(uint64_t(size) - uint64_t(oldSize));
                if (newest)
                    m_Top = block + size;
                return block;
            }
        }
        // The move goes through Allocate, so the copy may land higher in the stack or in the
        // fallback.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        memcpy(moved, block, size < oldSize ? size : oldSize);
        // The old block is released only after the copy. An inner block is only marked, so its
        // bytes stay below the top.
        TryDeallocate(block);
        return moved;
    }

    MemoryAllocator* fallback = FallbackAllocator();
    if (fallback == nullptr)
        return nullptr;
    // Outside the block the pointer is taken to be the fallback's. The sizes before and after the
    // resize replace its share of m_OverflowBytes.
    size_t oldSize = fallback->GetPtrSize(pointer);
    void* moved = fallback->Reallocate(pointer, size, FallbackAlignment(alignment));
    if (moved == nullptr)
        return nullptr;
    m_OverflowBytes = m_OverflowBytes - oldSize + fallback->GetPtrSize(moved);
    if (m_OverflowBytes > m_PeakOverflowBytes)
        m_PeakOverflowBytes = m_OverflowBytes;
    return moved;
}

bool ThreadStackAllocator::Contains(const void* pointer)
{
    // A pointer inside the block counts only while something is live; an empty stack claims
    // nothing.
    if (m_LastOffset != 0 && IsInsideBlock(pointer))
        return true;
    MemoryAllocator* fallback = FallbackAllocator();
    return fallback != nullptr && fallback->Contains(pointer);
}

size_t ThreadStackAllocator::GetPtrSize(const void* pointer)
{
    // The header is read without checking that the pointer is a live allocation.
    if (IsInsideBlock(pointer))
        return HeaderSize(pointer);
    MemoryAllocator* fallback = FallbackAllocator();
    return fallback ? fallback->GetPtrSize(pointer) : 0;
}

void ThreadStackAllocator::FrameMaintenance(bool cleanup)
{
    // Growth waits for a frame with an empty stack and every overflow block returned, because the
    // block is replaced without moving any contents. A peak of 0 means there is nothing to absorb.
    if (m_LastOffset != 0 || m_OverflowBytes != 0 || m_PeakOverflowBytes == 0)
        return;
    // Grow to absorb the peak that overflowed: powers of two up to 1 MiB, then 1 MiB steps.
    uint64_t target = m_PeakOverflowBytes + GetBlockSize();
    uint64_t size = 1;
    // For example, a peak of 0x180000 with a 0x80000 block gives a target of 0x200000, which
    // doubling reaches. A target of 0x250000 goes 0x100000, 0x200000, then steps to 0x300000.
    while (size < target)
        size = size <= kGrowthDoublingLimit ? size * 2 : size + kGrowthStep;
    // An oversize result leaves the block and the peak as they are, so the same check repeats next
    // frame.
    if (size > kMaxBlockSize)
        return;
    char* block = static_cast<char*>(SystemAllocate(size_t(size)));
    // The old block is freed only after the new one is obtained, so a failed request leaves the
    // stack usable.
    if (block == nullptr)
        return;
    SystemFree(m_Block);
    UseBlock(block, size_t(size));
    // Both counters reset so that the same peak does not trigger growth again.
    m_OverflowBytes = 0;
    m_PeakOverflowBytes = 0;
}

void ThreadStackAllocator::SetBlockSize(size_t size)
{
    // Everything below the top is in use, marked inner blocks included, so the block cannot shrink
    // below it.
    size_t liveTop = size_t(m_Top - m_Block);
    if (size < liveTop || size > kMaxBlockSize)
        return;
    // A failed SystemReallocate leaves the old block in place, so the early return keeps the stack
    // as it was.
    char* block = static_cast<char*>(m_Block ? SystemReallocate(m_Block, size) : SystemAllocate(size));
    if (block == nullptr)
        return;
    // The live blocks moved with the contents; their chain is kept as offsets, so only the top moves.
    uint32_t lastOffset = m_LastOffset;
    UseBlock(block, size);
    // UseBlock resets the chain to empty, so the saved newest offset is restored after it.
    m_LastOffset = lastOffset;
    m_Top = block + liveTop;
}
