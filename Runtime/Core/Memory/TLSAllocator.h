#pragma once
// The front of the per-thread stacks: one thread-local slot holds the calling thread's ThreadStackAllocator,
// and a table of up to 128 registered stacks feeds the statistics. The slot is process-wide, so only one
// instance may exist.
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Threads/Mutex.h"

class ThreadStackAllocator;

class TLSAllocator : public MemoryAllocator
{
public:
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) override;
    // True when the calling thread has a stack.
    bool IsAssigned() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;

    // Takes a ThreadStackAllocator (created with label 12) as the calling thread's stack.
    void ThreadInitialize(MemoryAllocator* allocator) override;
    // Destroys the calling thread's stack and frees its object with label 12.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack, or null.
    ThreadStackAllocator* GetCurrentStack() const { return s_CurrentStack; }
    static ThreadStackAllocator* CurrentThreadStack() { return s_CurrentStack; }
    static constexpr int kMaxRegisteredStacks = 128;

private:
    size_t SumOverStacks(size_t (ThreadStackAllocator::*statistic)() const) const;
    // The thread-local slot; process-wide, which is why only one instance may exist.
    static constinit thread_local ThreadStackAllocator* s_CurrentStack;

    mutable Mutex m_TableMutex;
    ThreadStackAllocator* m_Stacks[kMaxRegisteredStacks] = {};
};
