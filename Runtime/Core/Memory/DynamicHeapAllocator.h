#pragma once
// A heap of pools managed by the Two-Level Segregated Fit method (Tlsf.h). Requests well below the pool size
// come from the pools, the pool that last served a request first; larger requests go straight to the system
// with the system heap's block header. Serves the whole process before start-up has finished
// ("ALLOC_FALLBACK").
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Threads/Mutex.h"

class Tlsf;

class DynamicHeapAllocator : public MemoryAllocator
{
public:
    DynamicHeapAllocator(size_t blockSize, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) override;
    // Runs the pools' consistency checks; false when one of them finds a fault.
    bool CheckIntegrity() override;

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetPoolCount();
    size_t GetLargeAllocationCount();

    // Number of attempts for a large block, and the pause after the i-th failure (i x 50 ms).
    static constexpr int kLargeAllocationAttempts = 5;
    static constexpr int kLargeAllocationRetryMilliseconds = 50;

protected:
    // The system primitives below the heap.
    virtual void* SystemAllocateBlock(size_t size);
    virtual void SystemFreeBlock(void* pointer);

private:
    struct Pool
    {
        Pool* prev;
        Pool* next;
        Tlsf* tlsf;
        char* memory;
        size_t size;
        size_t liveCount;
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* raw;
        void* pointer;
        size_t totalSize;
        size_t requestedSize;
    };

    Pool* FindPool(const void* pointer) const;
    LargeAllocation** FindLarge(const void* pointer);
    Pool* CreatePool(size_t requestSize);
    void LinkFront(Pool* pool);
    void Unlink(Pool* pool);
    void* AllocateLarge(size_t size, size_t alignment);
    bool QueriesNeedLock() const;

    size_t m_BlockSize;
    bool m_UseLocking;
    Mutex m_Mutex;
    Pool* m_Pools = nullptr;
    LargeAllocation* m_LargeAllocations = nullptr;
};
