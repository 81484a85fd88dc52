#pragma once
// The abstract base of every allocator of the memory manager, with the statistics that the overview and
// the totals read. Counters are written by one thread at a time (the allocator's lock or its owning
// thread) but may be read from any thread, so they are relaxed atomics.
#include <atomic>
#include <cstddef>
#include <cstdint>

// A counter with a single writer at a time and readers on any thread.
class StatCounter
{
public:
    size_t Get() const { return m_Value.load(std::memory_order_relaxed); }
    void Set(size_t value) { m_Value.store(value, std::memory_order_relaxed); }
    void Add(size_t amount) { Set(Get() + amount); }
    void Sub(size_t amount) { Set(Get() - amount); }
    // Raises the counter to value when value is larger.
    void Max(size_t value)
    {
        if (value > Get())
            Set(value);
    }

private:
    std::atomic<size_t> m_Value{0};
};

class MemoryAllocator
{
public:
    explicit MemoryAllocator(const char* name);
    virtual ~MemoryAllocator();
    MemoryAllocator(const MemoryAllocator&) = delete;
    MemoryAllocator& operator=(const MemoryAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Never loses the old block: a null result leaves it valid and unchanged.
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    // Frees the block when this allocator owns it; false otherwise.
    virtual bool TryDeallocate(void* pointer);
    virtual bool Contains(const void* pointer) = 0;
    virtual size_t GetPtrSize(const void* pointer) = 0;
    // False when the allocator cannot serve the calling thread (a per-thread front without a stack).
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_UsedBytes.Get(); }
    virtual size_t GetReservedMemorySize() const { return m_ReservedBytes.Get(); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakUsedBytes.Get(); }
    virtual size_t GetBookkeepingMemorySize() const { return m_BookkeepingBytes.Get(); }
    virtual size_t GetNumberOfAllocations() const { return m_NumAllocations.Get(); }

    virtual void ThreadInitialize(MemoryAllocator* allocator) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) {}

    const char* GetName() const { return m_Name; }
    uint32_t GetIdentifier() const { return m_Identifier; }

protected:
    // Counts one block of size bytes in and raises the peak.
    void AddAllocationStats(size_t size)
    {
        m_NumAllocations.Add(1);
        size_t used = m_UsedBytes.Get() + size;
        m_UsedBytes.Set(used);
        m_PeakUsedBytes.Max(used);
    }
    void RemoveAllocationStats(size_t size)
    {
        m_NumAllocations.Sub(1);
        m_UsedBytes.Sub(size);
    }

    const char* m_Name;
    uint32_t m_Identifier;
    StatCounter m_NumAllocations;
    StatCounter m_UsedBytes;
    StatCounter m_ReservedBytes;
    StatCounter m_PeakUsedBytes;
    StatCounter m_BookkeepingBytes;
};
