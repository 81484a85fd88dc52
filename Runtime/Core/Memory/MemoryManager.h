#pragma once
// Every allocation of the engine goes through AllocateMemory / FreeMemory with a memory label. The
// process-wide MemoryManager maps each label to an allocator; before the main thread's first
// MemoryManagerThreadInitialize and after its MemoryManagerThreadCleanup every label is served by the
// fallback heap "ALLOC_FALLBACK".
#include "Core/Memory/MemoryLabel.h"
#include "Core/Memory/TLSAllocator.h"
#include "Core/Memory/ThreadStackAllocator.h"
#include "Core/Threads/Mutex.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class MemoryAllocator;
class DynamicHeapAllocator;

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // A failed request returns null quietly, and a size overflow is a warning instead of an error.
    kAllocateOptionMayFail = 0x1,
};

// Sizes are below 4 GiB (a request whose size plus alignment overhead passes 32 bits fails with "Overflow in
// memory allocator."); alignments are powers of two, 0 and values below 16 meaning 16. Temporaries that fit
// the calling thread's stack are served inline (see below); everything else goes to the manager.
inline void* AllocateMemory(size_t size, size_t alignment, MemoryLabel label, uint32_t options = 0,
                            const char* file = "", int32_t line = 0);
inline void FreeMemory(void* pointer, MemoryLabel label);
void* AllocateMemoryThroughManager(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                   const char* file, int32_t line);
void FreeMemoryThroughManager(void* pointer, MemoryLabel label);
void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options = 0,
                       const char* file = "", int32_t line = 0);

// Each engine thread calls the first before any other work and the second as its last act; the main
// thread's first call sets up the built-in allocators, its cleanup shuts them down. tempSize 0 picks the
// default stack block size (512 KiB on the main thread, 64 KiB elsewhere).
void MemoryManagerThreadInitialize(uint32_t tempSize = 0);
void MemoryManagerThreadCleanup();

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr size_t kFallbackBlockSize = 1024 * 1024;
    static constexpr size_t kTempJobBlockSize = 1024 * 1024;
    static constexpr int kTempJobMaxBlocks = 64;
    static constexpr uint32_t kMainThreadTempSize = 0x80000;
    static constexpr uint32_t kWorkerThreadTempSize = 0x10000;
    static constexpr size_t kOutOfMemoryReportCapacity = 30720;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                   int32_t line);
    void* Reallocate(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                     const char* file, int32_t line);
    void Deallocate(void* pointer, MemoryLabel label);

    // The allocator a label maps to; null for a free custom slot or a label out of range.
    MemoryAllocator* GetAllocator(MemoryLabel label);
    // Registers a custom allocator; returns its label, or kMemInvalidLabel when all 512 slots are taken.
    MemoryLabel AddCustomAllocator(MemoryAllocator* allocator);
    void RemoveCustomAllocator(MemoryLabel label);

    void ThreadInitialize(uint32_t tempSize);
    void ThreadCleanup();
    // Resizes the calling thread's stack (contents kept); nothing when the thread has none.
    void SetTempAllocatorSize(uint32_t size);
    void FrameMaintenance(bool cleanup);

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();
    void AppendMemoryOverview(std::string& text);

    // The first allocator in the list that owns the block, else the fallback, the custom allocators and the
    // calling thread's stack, in that order; null when nobody owns it.
    MemoryAllocator* FindOwner(const void* pointer);

    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    // Whether the process-wide manager is active, readable without reaching the manager.
    static bool IsProcessManagerActive() { return s_ProcessManagerActive.load(std::memory_order_acquire); }
    bool IsInitialized() const { return m_Initialized; }
    DynamicHeapAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    TLSAllocator* GetThreadTempAllocator() const
    {
        return m_ThreadTempAllocator.load(std::memory_order_acquire);
    }
    int GetAllocatorCount() const { return m_AllocatorCount.load(std::memory_order_acquire); }
    MemoryAllocator* GetAllocatorAt(int index) const;

private:
    size_t SumOverAllocators(size_t (MemoryAllocator::*statistic)() const);
    void InitializeMainThreadAllocators();
    void AddAllocator(MemoryAllocator* allocator);
    void MapAllLabels(MemoryAllocator* allocator);
    MemoryAllocator* GetCustomAllocator(MemoryLabel label) const;
    bool PassesOverflowGuard(size_t size, size_t alignment, uint32_t options) const;
    void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, const char* file, int32_t line);

    std::atomic<MemoryAllocator*> m_Allocators[kMaxAllocators] = {};
    std::atomic<int> m_AllocatorCount{0};
    std::atomic<MemoryAllocator*> m_LabelMap[kMemBuiltinLabelCount] = {};
    // A free slot holds the index of the next free slot (below kMemMaxCustomAllocators + 1), an occupied slot
    // holds the allocator's address.
    std::atomic<uintptr_t> m_CustomSlots[kMemMaxCustomAllocators] = {};
    uintptr_t m_CustomFreeHead = 0;
    Mutex m_CustomMutex;
    DynamicHeapAllocator* m_FallbackAllocator = nullptr;
    std::atomic<TLSAllocator*> m_ThreadTempAllocator{nullptr};
    bool m_Initialized = false;
    std::atomic<bool> m_Active{false};
    // Serialises use of the out-of-memory report's text buffer.
    Mutex m_ReportMutex;
    static constinit inline std::atomic<bool> s_ProcessManagerActive{false};
};

// The process-wide manager, constructed on first use in a static area.
MemoryManager& GetMemoryManager();

namespace MemoryManagerDetail
{
constexpr size_t kTempFastPathMaxSize = 0x7FFFFFFF;

// The calling thread's stack while the process-wide manager is active.
inline ThreadStackAllocator* ActiveThreadStack()
{
    ThreadStackAllocator* stack = TLSAllocator::CurrentThreadStack();
    return stack != nullptr && MemoryManager::IsProcessManagerActive() ? stack : nullptr;
}
} // namespace MemoryManagerDetail

// A temporary of the calling thread that fits its stack is the same bump and pop the manager would reach
// through the TLS front, without the label dispatch; a constant label other than TempAlloc compiles to the
// call alone.
inline void* AllocateMemory(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                            const char* file, int32_t line)
{
    if (label == kMemTempAlloc && alignment <= 16 && size - 1 < MemoryManagerDetail::kTempFastPathMaxSize)
    {
        if (ThreadStackAllocator* stack = MemoryManagerDetail::ActiveThreadStack())
        {
            if (void* pointer = stack->AllocateInBlock(size, 16))
                return pointer;
        }
    }
    return AllocateMemoryThroughManager(size, alignment, label, options, file, line);
}

inline void FreeMemory(void* pointer, MemoryLabel label)
{
    if (label == kMemTempAlloc)
    {
        ThreadStackAllocator* stack = MemoryManagerDetail::ActiveThreadStack();
        if (stack != nullptr && stack->DeallocateIfNewest(pointer))
            return;
    }
    FreeMemoryThroughManager(pointer, label);
}
