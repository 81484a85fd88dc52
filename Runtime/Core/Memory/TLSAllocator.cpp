/*
 * Forwards each allocation call to the ThreadStackAllocator held in the calling thread's
 * thread-local slot. When the thread has no stack, the calls give back null, false or nothing.
 * ThreadInitialize fills the slot and records the stack in a fixed table guarded by a mutex.
 * ThreadCleanup clears both, then destroys the stack and frees its memory under kMemManager. The
 * statistics getters lock the table and add up one value across all recorded stacks. A shared
 * atomic counter logs an error when a second instance is constructed, but construction still goes
 * ahead.
 */
#include "Core/Memory/TLSAllocator.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Memory/ThreadStackAllocator.h"

constinit thread_local ThreadStackAllocator* TLSAllocator::s_CurrentStack = nullptr;

namespace
{
std::atomic<int> gInstanceCount{0};
} // namespace

TLSAllocator::TLSAllocator(const char* name) : MemoryAllocator(name)
{
    // fetch_add returns the count before this instance, so only the first construction sees 0. The
    // destructor's fetch_sub lets a later instance start without the error once the old one is
    // gone.
    if (gInstanceCount.fetch_add(1) != 0)
    {
        LogMessageEntry("Only one instance of the TLS allocator is allowed because of TLS implementation", 0,
                        __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    }
}

TLSAllocator::~TLSAllocator()
{
    gInstanceCount.fetch_sub(1);
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    ThreadStackAllocator* stack = s_CurrentStack;
    return stack ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    ThreadStackAllocator* stack = s_CurrentStack;
    return stack ? stack->Reallocate(pointer, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* pointer)
{
    // On a thread without a stack the pointer is ignored and not passed anywhere else.
    if (ThreadStackAllocator* stack = s_CurrentStack)
        stack->TryDeallocate(pointer);
}

bool TLSAllocator::TryDeallocate(void* pointer)
{
    ThreadStackAllocator* stack = s_CurrentStack;
    return stack ? stack->TryDeallocate(pointer) : false;
}

bool TLSAllocator::Contains(const void* pointer)
{
    ThreadStackAllocator* stack = s_CurrentStack;
    return stack ? stack->Contains(pointer) : false;
}

size_t TLSAllocator::GetPtrSize(const void* pointer)
{
    if (ThreadStackAllocator* stack = s_CurrentStack)
        return stack->GetPtrSize(pointer);
    // Without a stack, the size is still read from the 8-byte header in front of the pointer. That
    // is meaningful only for a pointer made by some ThreadStackAllocator.
    return ThreadStackAllocator::HeaderSize(pointer);
}

bool TLSAllocator::IsAssigned() const
{
    return s_CurrentStack != nullptr;
}

// The sum of one statistic over every thread's stack.
size_t TLSAllocator::SumOverStacks(size_t (ThreadStackAllocator::*statistic)() const) const
{
    MutexLock lock(m_TableMutex);
    size_t total = 0;
    for (ThreadStackAllocator* stack : m_Stacks)
        total += stack ? (stack->*statistic)() : 0;
    return total;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    return SumOverStacks(&ThreadStackAllocator::GetAllocatedMemorySize);
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    return SumOverStacks(&ThreadStackAllocator::GetReservedMemorySize);
}

size_t TLSAllocator::GetBookkeepingMemorySize() const
{
    return SumOverStacks(&ThreadStackAllocator::GetBookkeepingMemorySize);
}

void TLSAllocator::ThreadInitialize(MemoryAllocator* allocator)
{
    // Precondition: allocator must be a ThreadStackAllocator, because the static_cast does not
    // check.
    ThreadStackAllocator* stack = static_cast<ThreadStackAllocator*>(allocator);
    // The slot is set before the table lock is taken, so the thread can allocate even if no table
    // entry is found below.
    s_CurrentStack = stack;
    MutexLock lock(m_TableMutex);
    // The first empty entry is taken, so entries freed by ThreadCleanup are reused.
    for (ThreadStackAllocator*& entry : m_Stacks)
    {
        if (entry == nullptr)
        {
            entry = stack;
            return;
        }
    }
    // A full table: the stack is used but not counted.
}

void TLSAllocator::ThreadCleanup()
{
    ThreadStackAllocator* stack = s_CurrentStack;
    if (stack == nullptr)
        return;
    // The slot is cleared first so that this thread cannot reach the stack while it is being torn
    // down.
    s_CurrentStack = nullptr;
    {
        // The entry is removed under the lock before the destructor runs, so the statistics
        // getters never read a destroyed stack.
        MutexLock lock(m_TableMutex);
        for (ThreadStackAllocator*& entry : m_Stacks)
        {
            if (entry == stack)
            {
                entry = nullptr;
                break;
            }
        }
    }
    // The object is destroyed in place and its memory is returned separately under kMemManager.
    stack->~ThreadStackAllocator();
    FreeMemory(stack, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    // Only the calling thread's stack is maintained; every other thread must make its own call.
    if (ThreadStackAllocator* stack = s_CurrentStack)
        stack->FrameMaintenance(cleanup);
}
