/*
 * Serves allocations from pools, which are large system blocks carved up by a Tlsf instance, and
 * sends requests too big for them to the system as individually headed blocks. Each pool block
 * begins with its Pool record, so the record and its Tlsf area are freed together. Pools sit on a
 * doubly-linked list whose front pool is tried first, and a pool that serves from further back
 * moves to the front. liveCount tracks a pool's live blocks, and the pool is freed when that count
 * reaches zero. Large blocks are tracked by separately allocated records on a singly-linked list
 * that is searched by user pointer.
 */
#include "Core/Memory/DynamicHeapAllocator.h"
#include "Core/Log/Log.h"
#include "Core/Memory/HeapBlockHeader.h"
#include "Core/Memory/SystemMemory.h"
#include "Core/Memory/Tlsf.h"
#include "Core/Threads/MainThread.h"
#include <cstring>
#include <ctime>
#include <new>

namespace
{
// Locks only when asked to.
class OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool enabled) : m_Mutex(enabled ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

// Index of the highest set bit; for example, 100 gives 6. Zero has no set bit, so callers pass
// only values above 32.
unsigned HighestBit(uint64_t value)
{
    return unsigned(63 - __builtin_clzll(static_cast<unsigned long long>(value)));
}

void SleepMilliseconds(int milliseconds)
{
    timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    // When interrupted, nanosleep stores the remaining time in pause, so the loop resumes the rest
    // of the pause instead of restarting it.
    while (nanosleep(&pause, &pause) != 0)
    {
    }
}

// Room for Pool's six pointer-sized fields, rounded up to 16 so the Tlsf area starts a multiple of
// 16 past the block's start: 48 bytes with 8-byte pointers, 32 with 4-byte ones.
constexpr size_t kPoolRecordBytes = (sizeof(void*) * 6 + 15) & ~size_t(15);
} // namespace

// No pool exists until the first request that needs one.
DynamicHeapAllocator::DynamicHeapAllocator(size_t blockSize, bool useLocking, const char* name)
    : MemoryAllocator(name), m_BlockSize(blockSize), m_UseLocking(useLocking)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    // next is read before the block is freed because the Pool record lives inside the block being
    // freed.
    while (m_Pools)
    {
        Pool* pool = m_Pools;
        m_Pools = pool->next;
        SystemFree(pool->memory);
    }
    while (m_LargeAllocations)
    {
        LargeAllocation* large = m_LargeAllocations;
        m_LargeAllocations = large->next;
        // Each large block has two system allocations: the headed raw block and its record.
        SystemFree(large->raw);
        SystemFree(large);
    }
}

void* DynamicHeapAllocator::SystemAllocateBlock(size_t size)
{
    return SystemAllocate(size);
}

void DynamicHeapAllocator::SystemFreeBlock(void* pointer)
{
    SystemFree(pointer);
}

bool DynamicHeapAllocator::QueriesNeedLock() const
{
    // Queries skip the lock only on the main thread of an allocator built without locking.
    return m_UseLocking || !CurrentThreadIsMainThread();
}

DynamicHeapAllocator::Pool* DynamicHeapAllocator::FindPool(const void* pointer) const
{
    const char* at = static_cast<const char*>(pointer);
    for (Pool* pool = m_Pools; pool; pool = pool->next)
    {
        // The range includes the record area at the front of the block, not only the Tlsf blocks.
        if (at >= pool->memory && at < pool->memory + pool->size)
            return pool;
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation** DynamicHeapAllocator::FindLarge(const void* pointer)
{
    LargeAllocation** link = &m_LargeAllocations;
    // Returns the link that points at the match, or the final null link, so TryDeallocate can
    // unlink without a back pointer. Only the exact user pointer matches.
    while (*link && (*link)->pointer != pointer)
        link = &(*link)->next;
    return link;
}

void DynamicHeapAllocator::LinkFront(Pool* pool)
{
    MutexLock lock(m_Mutex);
    pool->prev = nullptr;
    pool->next = m_Pools;
    if (m_Pools)
        m_Pools->prev = pool;
    m_Pools = pool;
}

void DynamicHeapAllocator::Unlink(Pool* pool)
{
    MutexLock lock(m_Mutex);
    if (pool->prev)
        pool->prev->next = pool->next;
    else
        m_Pools = pool->next;
    if (pool->next)
        pool->next->prev = pool->prev;
    pool->prev = pool->next = nullptr;
}

DynamicHeapAllocator::Pool* DynamicHeapAllocator::CreatePool(size_t requestSize)
{
    // The full block size first; under memory pressure halves of it, while they still hold the request
    // twice over.
    void* memory = nullptr;
    size_t size = m_BlockSize;
    // Sizes halve while they stay above twice the request: with an 8 MiB block size and a 1 MiB
    // request, 8 MiB and 4 MiB are tried but 2 MiB is not. If the block size is at most twice the
    // request, nothing is tried.
    for (; size > 2 * requestSize; size /= 2)
    {
        memory = SystemAllocateBlock(size);
        if (memory)
            break;
    }
    if (memory == nullptr)
        return nullptr;

    // The Tlsf area is the block minus the record. The record is placed only once the Tlsf
    // instance exists, and the whole block counts as reserved.
    Tlsf* tlsf = Tlsf::Create(static_cast<char*>(memory) + kPoolRecordBytes, size - kPoolRecordBytes);
    if (tlsf == nullptr)
    {
        SystemFreeBlock(memory);
        return nullptr;
    }
    Pool* pool = new (memory) Pool{nullptr, nullptr, tlsf, static_cast<char*>(memory), size, 0};
    m_ReservedBytes.Add(size);
    LinkFront(pool);
    return pool;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    // Alignments below 16 become 16; any alignment that is not a power of two fails without a log.
    if (alignment < kHeapBlockMinAlignment)
        alignment = kHeapBlockMinAlignment;
    if (!IsPowerOfTwo(alignment))
        return nullptr;

    // Round so that a request above 32 bytes wastes at most 1/32 of itself.
    uint64_t rounded = (uint64_t(size) + alignment - 1) & ~uint64_t(alignment - 1);
    // Example: 2200 bytes at alignment 16 first rounds to 2208; its highest bit is 11, so the step
    // is 2^6 = 64 and the request becomes 2240, which is 32 bytes more and under 2208/32 = 69.
    if (rounded > 32)
    {
        uint64_t step = uint64_t(1) << (HighestBit(rounded) - 5);
        rounded = (rounded + step - 1) & ~(step - 1);
    }
    // A rounded request above 0xFFFFFFFF is logged as a fatal error and refused before any pool or
    // the system is asked.
    if (rounded > 0xFFFFFFFFu)
    {
        LogMessageEntry("Size overflow in allocator.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal,
                        0, 0, 0);
        return nullptr;
    }

    void* pointer = nullptr;
    Pool* servingPool = nullptr;
    // The front pool is tried for any request below the block size, but the other pools and a
    // fresh pool only for requests below a quarter of it. So sizes from a quarter up to the block
    // size that the front pool cannot serve go straight to AllocateLarge. These checks use the
    // unrounded size.
    if (size < m_BlockSize && m_Pools)
    {
        pointer = m_Pools->tlsf->AllocateAligned(size_t(rounded), alignment);
        servingPool = m_Pools;
    }
    if (pointer == nullptr && size < m_BlockSize / 4)
    {
        // Starts at the second pool because the front one was just tried, or there are no pools.
        for (Pool* pool = m_Pools ? m_Pools->next : nullptr; pool; pool = pool->next)
        {
            pointer = pool->tlsf->AllocateAligned(size_t(rounded), alignment);
            if (pointer)
            {
                servingPool = pool;
                Unlink(pool);
                LinkFront(pool);
                break;
            }
        }
        if (pointer == nullptr)
        {
            // A fresh pool gets one chance; whatever it answers, no further pool is tried.
            servingPool = CreatePool(size);
            if (servingPool)
                pointer = servingPool->tlsf->AllocateAligned(size_t(rounded), alignment);
        }
    }
    if (pointer == nullptr)
        return AllocateLarge(size, alignment);

    // liveCount counts blocks, while the statistics use the Tlsf block size, which can exceed the
    // rounded request; TryDeallocate removes the same figure.
    servingPool->liveCount += 1;
    AddAllocationStats(Tlsf::BlockSize(pointer));
    return pointer;
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    // The header holds 32 bits of size, so larger requests fail at once.
    if (size > kHeapBlockMaxSize)
        return nullptr;
    size_t rawSize = HeapBlockRawSize(size, alignment);
    void* raw = nullptr;
    // Up to five attempts, with pauses of 50, 100, 150 and 200 ms after the first four failures;
    // the last failure falls through without a pause.
    for (int attempt = 1; attempt <= kLargeAllocationAttempts; ++attempt)
    {
        raw = SystemAllocateBlock(rawSize);
        if (raw)
            break;
        if (attempt < kLargeAllocationAttempts)
        {
            ConsolePrint("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large "
                         "allocation %llu.\n",
                         attempt, static_cast<unsigned long long>(size));
            SleepMilliseconds(attempt * kLargeAllocationRetryMilliseconds);
        }
    }
    LargeAllocation* record = nullptr;
    // The record is allocated after the raw block; if it cannot be had, the raw block is returned
    // so the failure leaves nothing behind.
    if (raw)
    {
        record = static_cast<LargeAllocation*>(SystemAllocateBlock(sizeof(LargeAllocation)));
        if (record == nullptr)
        {
            SystemFreeBlock(raw);
            raw = nullptr;
        }
    }
    if (raw == nullptr)
    {
        ConsolePrint("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                     static_cast<unsigned long long>(size));
        return nullptr;
    }

    void* pointer = HeapBlockLayout(raw, size, alignment);
    *record = LargeAllocation{m_LargeAllocations, raw, pointer, rawSize, size};
    {
        // The record was linked to the old head just above; only publishing it as the new head
        // happens under the mutex.
        MutexLock lock(m_Mutex);
        m_LargeAllocations = record;
    }
    // Reserved counts the requested size, and bookkeeping counts the header overhead, rawSize -
    // size = alignment + 3, which is 19 bytes at alignment 16.
    m_ReservedBytes.Add(size);
    m_BookkeepingBytes.Add(rawSize - size);
    AddAllocationStats(size);
    return pointer;
}

bool DynamicHeapAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    OptionalLock lock(m_Mutex, m_UseLocking);
    if (Pool* pool = FindPool(pointer))
    {
        // The statistics drop by the same Tlsf block size that Allocate added, read before the
        // block is freed.
        RemoveAllocationStats(Tlsf::BlockSize(pointer));
        pool->tlsf->Free(pointer);
        pool->liveCount -= 1;
        // An empty pool, including the front one, goes back to the system at once; its size is
        // read before the free because the record lives in the freed block.
        if (pool->liveCount == 0)
        {
            Unlink(pool);
            m_ReservedBytes.Sub(pool->size);
            SystemFreeBlock(pool->memory);
        }
        return true;
    }
    LargeAllocation** link = FindLarge(pointer);
    if (LargeAllocation* large = *link)
    {
        *link = large->next;
        RemoveAllocationStats(large->requestedSize);
        m_ReservedBytes.Sub(large->requestedSize);
        m_BookkeepingBytes.Sub(large->totalSize - large->requestedSize);
        SystemFreeBlock(large->raw);
        SystemFreeBlock(large);
        return true;
    }
    // The pointer is neither in a pool nor a large block, so it is left untouched.
    return false;
}

void DynamicHeapAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

void* DynamicHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    if (alignment < kHeapBlockMinAlignment)
        alignment = kHeapBlockMinAlignment;
    if (!IsPowerOfTwo(alignment))
        return nullptr;

    OptionalLock lock(m_Mutex, m_UseLocking);
    size_t oldSize = 0;
    if (Pool* pool = FindPool(pointer))
    {
        oldSize = Tlsf::BlockSize(pointer);
        uint64_t rounded = (uint64_t(size) + alignment - 1) & ~uint64_t(alignment - 1);
        bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
        // Only pool blocks resize in place, and only when the pointer already meets the requested
        // alignment. This path rounds to the alignment alone, without Allocate's 1/32 step.
        if (aligned && rounded <= Tlsf::kMaxBlockSize && pool->tlsf->ResizeInPlace(pointer, size_t(rounded)))
        {
            size_t newSize = Tlsf::BlockSize(pointer);
            // newSize - oldSize wraps when the block shrinks, but adding the wrapped value
            // subtracts modulo 2^N, so the counter still ends at the right total.
            m_UsedBytes.Add(newSize - oldSize);
            m_PeakUsedBytes.Max(m_UsedBytes.Get());
            return pointer;
        }
    }
    else if (LargeAllocation* large = *FindLarge(pointer))
    {
        // For a large block the old size is its requested size; every path that reaches the code
        // below moves the block.
        oldSize = large->requestedSize;
    }
    else
    {
        // An unknown pointer fails and is not touched.
        return nullptr;
    }

    void* moved = Allocate(size, alignment);
    // A failed move returns null with the old block unchanged, since it is freed only after the
    // copy.
    if (moved == nullptr)
        return nullptr;
    // The old size of a pool block is its Tlsf block size, which may be larger than what the
    // caller asked for.
    memcpy(moved, pointer, size < oldSize ? size : oldSize);
    TryDeallocate(pointer);
    return moved;
}

bool DynamicHeapAllocator::Contains(const void* pointer)
{
    OptionalLock lock(m_Mutex, QueriesNeedLock());
    return FindPool(pointer) != nullptr || *FindLarge(pointer) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* pointer)
{
    OptionalLock lock(m_Mutex, QueriesNeedLock());
    if (FindPool(pointer))
        return Tlsf::BlockSize(pointer);
    // Any pointer outside the pools is read as a headed large block, without first checking the
    // large list.
    return HeapBlockSize(pointer);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    bool consistent = true;
    for (Pool* pool = m_Pools; pool; pool = pool->next)
    {
        if (!pool->tlsf->Check())
            consistent = false;
        size_t used = 0;
        // Walk reports each Tlsf block; adding isUsed counts the used ones, which must equal
        // liveCount.
        pool->tlsf->Walk(
            [](void*, size_t, bool isUsed, void* user) { *static_cast<size_t*>(user) += isUsed; }, &used);
        if (used != pool->liveCount)
            consistent = false;
    }
    return consistent;
}

size_t DynamicHeapAllocator::GetPoolCount()
{
    OptionalLock lock(m_Mutex, QueriesNeedLock());
    size_t count = 0;
    for (Pool* pool = m_Pools; pool; pool = pool->next)
        ++count;
    return count;
}

size_t DynamicHeapAllocator::GetLargeAllocationCount()
{
    OptionalLock lock(m_Mutex, QueriesNeedLock());
    size_t count = 0;
    for (LargeAllocation* large = m_LargeAllocations; large; large = large->next)
        ++count;
    return count;
}
