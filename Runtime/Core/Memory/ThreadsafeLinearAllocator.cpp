/*
 * Hands out short-lived memory to many threads from a set of fixed-size blocks. Each block is
 * filled front to back by one atomic add on its state word, which raises both the fill mark and
 * the live count. When the current block cannot take a request, the thread that notices it takes
 * m_Mutex, and MakeBlockCurrent recycles an emptied block or reserves a new one. When neither is
 * possible, m_CurrentBlock becomes -1 and requests go to the overflow label until a Deallocate
 * empties a block and restores it. Every pointer carries a header that Deallocate, Reallocate,
 * GetPtrSize and Contains read back.
 */
#include "Core/Memory/ThreadsafeLinearAllocator.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Memory/SystemMemory.h"
#include <cstring>
#include <new>

namespace
{
// The marker takes the low 28 bits and the frame index the top 4, so Deallocate can swap in the
// freed marker while keeping the frame.
constexpr uint32_t kMarkerMask = 0x0FFFFFFFu;
constexpr uint32_t kFrameMask = 0xF0000000u;
constexpr unsigned kFrameShift = 28;
// The block index has 8 bits, which is why the constructor clamps to kMaxBlockIndexCount; bit 8
// flags overflow and bits 9 and up hold the distance back to the reserved start.
constexpr uint32_t kBlockIndexMask = 0xFFu;
constexpr uint32_t kOverflowBit = 0x100u;
constexpr unsigned kDistanceShift = 9;
// The distance back to the reserved space has 23 bits.
constexpr size_t kMaxAlignment = size_t(1) << 22;

// Header words sit below a pointer aligned only as the caller asked, possibly to 1, so they go
// through memcpy instead of a uint32_t pointer.
uint32_t Load32(const char* address)
{
    uint32_t value;
    memcpy(&value, address, sizeof(value));
    return value;
}

void Store32(char* address, uint32_t value)
{
    memcpy(address, &value, sizeof(value));
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : MemoryAllocator(name), m_BlockSize(blockSize)
{
    // Clamping to [0, 256] keeps every block index inside the 8-bit header field. A failed array
    // allocation leaves m_MaxBlocks at 0, so every request overflows.
    if (maxBlocks < 0)
        maxBlocks = 0;
    if (maxBlocks > kMaxBlockIndexCount)
        maxBlocks = kMaxBlockIndexCount;
    m_Blocks = static_cast<Block*>(SystemAllocate(sizeof(Block) * size_t(maxBlocks)));
    m_MaxBlocks = m_Blocks ? maxBlocks : 0;
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}};
    // MakeBlockCurrent expects m_Mutex held; here it reserves block 0, and if that fails
    // m_CurrentBlock stays -1.
    MutexLock lock(m_Mutex);
    MakeBlockCurrent();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        SystemFree(m_Blocks[i].memory);
    for (int i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~Block();
    SystemFree(m_Blocks);
}

bool ThreadsafeLinearAllocator::MakeBlockCurrent()
{
    int current = m_CurrentBlock.load(std::memory_order_relaxed);
    int count = m_NumBlocks.load(std::memory_order_relaxed);
    // Existing blocks other than the one that just proved full are tried before a new one is
    // reserved, so memory is reused before the block count grows.
    for (int i = 0; i < count; ++i)
    {
        if (i == current)
            continue;
        uint64_t state = m_Blocks[i].state.load(std::memory_order_acquire);
        // A block nobody holds an allocation in starts over; the exchange fails when a late request
        // slipped in since the load.
        if ((state >> kLiveShift) == 0 &&
            m_Blocks[i].state.compare_exchange_strong(state, 0, std::memory_order_acq_rel))
        {
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count < m_MaxBlocks)
    {
        char* memory = static_cast<char*>(SystemAllocate(m_BlockSize));
        if (memory)
        {
            m_Blocks[count].memory = memory;
            m_Blocks[count].state.store(0, std::memory_order_relaxed);
            // m_NumBlocks is published with release only after the entry's memory and state are
            // written, so readers that acquire it see a complete block.
            m_NumBlocks.store(count + 1, std::memory_order_release);
            m_CurrentBlock.store(count, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    // The distance from start to pointer reaches kHeaderSize + alignment - 1 and must fit 23 bits,
    // hence the alignment limit; the header also stores the size in 32 bits.
    if (alignment == 0)
        alignment = 1;
    if (alignment > kMaxAlignment || !IsPowerOfTwo(alignment) || size > 0xFFFFFFFFu)
        return nullptr;
    // Reserves the worst-case padding plus header: size 100, alignment 16 gives total 127; the
    // pointer lands between start + 12 and start + 27, so its 100 bytes end by start + 127.
    uint64_t total = uint64_t(size) + alignment + (kHeaderSize - 1);

    char* start = nullptr;
    int index = 0;
    if (total < m_BlockSize)
    {
        for (;;)
        {
            int current = m_CurrentBlock.load(std::memory_order_acquire);
            if (current < 0)
                break;
            Block& block = m_Blocks[current];
            // One add claims total bytes and counts the request live; concurrent callers each see
            // the sum left by the previous one, so their ranges never overlap.
            uint64_t previous = block.state.fetch_add(kOneLive + total, std::memory_order_acq_rel);
            uint64_t offset = previous & kOffsetMask;
            if (offset + total <= m_BlockSize)
            {
                start = block.memory + offset;
                index = current;
                break;
            }
            // Only the live count is undone; the offset stays past the end, so later requests also
            // miss until the whole word is reset to 0 on recycling.
            block.state.fetch_sub(kOneLive, std::memory_order_acq_rel);

            MutexLock lock(m_Mutex);
            if (m_CurrentBlock.load(std::memory_order_acquire) != current || MakeBlockCurrent())
                continue;
            // With no block to offer, mark the allocator exhausted so later callers go straight to
            // overflow; if the exchange fails, the current block changed and the loop retries.
            int expected = current;
            if (m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
                break;
        }
    }

    bool overflow = start == nullptr;
    if (overflow)
    {
        m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
        start =
            static_cast<char*>(AllocateMemory(size_t(total), 16, kMemTempOverflow, 0, __FILE__, __LINE__));
        if (start == nullptr)
        {
            m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
    }

    // The first address at or past start + 12 with the requested alignment, so the three header
    // words always fit inside the reserved space.
    char* pointer =
        reinterpret_cast<char*>(AlignUpAddress(reinterpret_cast<uintptr_t>(start) + kHeaderSize, alignment));
    uint32_t distance = uint32_t(pointer - start);
    uint32_t where = overflow ? kOverflowBit : (uint32_t(index) & kBlockIndexMask);
    Store32(pointer - 12, uint32_t(size));
    Store32(pointer - 8, where | (distance << kDistanceShift));
    Store32(pointer - 4, (m_FrameIndex.load(std::memory_order_relaxed) << kFrameShift) | kLiveMarker);
    return pointer;
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    char* at = static_cast<char*>(pointer);
    // A pointer without the live marker (foreign or already freed) is logged and ignored; storing
    // the freed marker sends a second Deallocate of the same pointer down that path.
    uint32_t marker = Load32(at - 4);
    if ((marker & kMarkerMask) != kLiveMarker)
    {
        LogMessageEntry("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0,
                        __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return;
    }
    Store32(at - 4, (marker & kFrameMask) | kFreedMarker);

    uint32_t where = Load32(at - 8);
    char* start = at - (where >> kDistanceShift);
    if (where & kOverflowBit)
    {
        FreeMemory(start, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }

    int index = int(where & kBlockIndexMask);
    Block& block = m_Blocks[index];
    // fetch_sub returns the old word; a live count of 1 there means this was the block's last
    // allocation.
    uint64_t previous = block.state.fetch_sub(kOneLive, std::memory_order_acq_rel);
    if ((previous >> kLiveShift) == 1 && m_CurrentBlock.load(std::memory_order_acquire) < 0)
    {
        // Every block was in use and this one just emptied: it becomes current again.
        MutexLock lock(m_Mutex);
        // Rechecked under the lock because another thread may have restored a block. The exchange
        // fails if a late request landed here since the load, and then another block is tried.
        if (m_CurrentBlock.load(std::memory_order_acquire) < 0)
        {
            uint64_t state = block.state.load(std::memory_order_acquire);
            if ((state >> kLiveShift) == 0 &&
                block.state.compare_exchange_strong(state, 0, std::memory_order_acq_rel))
                m_CurrentBlock.store(index, std::memory_order_release);
            else
                MakeBlockCurrent();
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* pointer)
{
    Deallocate(pointer);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment == 0)
        alignment = 1;
    // The size comes from the header, so pointer must come from this allocator; a shrink that
    // keeps the alignment returns the same pointer with the old size still recorded.
    size_t oldSize = Load32(static_cast<char*>(pointer) - 12);
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0)
        return pointer;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, pointer, oldSize < size ? oldSize : size);
    // The old space is released only after the copy, so when Allocate fails the original pointer
    // stays valid.
    Deallocate(pointer);
    return moved;
}

bool ThreadsafeLinearAllocator::Contains(const void* pointer)
{
    const char* at = static_cast<const char*>(pointer);
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (at >= m_Blocks[i].memory && at < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_acquire) < 1)
        return false;
    MemoryAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    // If the overflow label resolved to this allocator, the call below would re-enter Contains
    // without end.
    if (overflow == nullptr || overflow == this)
        return false;
    if (overflow->Contains(pointer))
        return true;
    // The overflow label's allocator may know only the start of the reserved space (the system heap
    // records block starts), so a live overflow block is also recognised through its header.
    uint32_t marker = Load32(at - 4);
    uint32_t where = Load32(at - 8);
    if ((marker & kMarkerMask) != kLiveMarker || (where & kOverflowBit) == 0)
        return false;
    return overflow->Contains(at - (where >> kDistanceShift));
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* pointer)
{
    return Load32(static_cast<const char*>(pointer) - 12);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uint64_t state = m_Blocks[i].state.load(std::memory_order_relaxed);
        if ((state >> kLiveShift) == 0)
            continue;
        // Requests that did not fit leave the fill mark past the end; the block is full.
        uint64_t used = state & kOffsetMask;
        // A request that missed leaves the fill mark past the end, so the mark is capped at the
        // block size.
        total += size_t(used < m_BlockSize ? used : m_BlockSize);
    }
    size_t peak = m_PeakSeen.load(std::memory_order_relaxed);
    // Raises m_PeakSeen to total unless a larger value is already stored; on failure
    // compare_exchange_weak reloads peak, so the loop ends once peak >= total.
    while (total > peak && !m_PeakSeen.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return size_t(m_NumBlocks.load(std::memory_order_acquire)) * m_BlockSize;
}

size_t ThreadsafeLinearAllocator::GetPeakAllocatedMemorySize() const
{
    // The peak is updated only when the allocated size is computed, so it is refreshed first.
    GetAllocatedMemorySize();
    return m_PeakSeen.load(std::memory_order_relaxed);
}

size_t ThreadsafeLinearAllocator::GetNumberOfAllocations() const
{
    size_t live = 0;
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        live += size_t(m_Blocks[i].state.load(std::memory_order_relaxed) >> kLiveShift);
    return live + size_t(m_OverflowCount.load(std::memory_order_relaxed));
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The frame index cycles 0 to 3 and is stamped into each new header.
    m_FrameIndex.store((m_FrameIndex.load(std::memory_order_relaxed) + 1) & 3, std::memory_order_relaxed);
    GetAllocatedMemorySize();
    if (!cleanup)
        return;
    // Only block live counts are checked, not overflow allocations, and the error is logged at
    // most once per call.
    int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if ((m_Blocks[i].state.load(std::memory_order_acquire) >> kLiveShift) != 0)
        {
            LogMessageEntry("There are remaining Allocations on the JobTempAlloc. This is a leak, and will "
                            "impact performance",
                            0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            return;
        }
    }
}
