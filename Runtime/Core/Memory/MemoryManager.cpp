/*
 * Runs the process-wide memory manager, which routes each allocation, reallocation and free to an
 * allocator chosen by its label. The manager is built lazily in a static area on first use and
 * starts with ALLOC_FALLBACK mapped to every label. InitializeMainThreadAllocators, run by the
 * main thread's ThreadInitialize, adds the built-in heaps, remaps the labels and marks the manager
 * active. Custom allocators occupy numbered slots, and the free slots form a list threaded through
 * the slot values. The main thread's ThreadCleanup destroys the built-in allocators and hands
 * every label back to the fallback heap.
 */
#include "Core/Memory/MemoryManager.h"
#include "Core/Log/Log.h"
#include "Core/Memory/DynamicHeapAllocator.h"
#include "Core/Memory/SystemHeapAllocator.h"
#include "Core/Memory/SystemMemory.h"
#include "Core/Memory/TLSAllocator.h"
#include "Core/Memory/ThreadStackAllocator.h"
#include "Core/Memory/ThreadsafeLinearAllocator.h"
#include "Core/Threads/MainThread.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sched.h>
#include <utility>

namespace
{
// The manager and the allocators it creates itself live in a static area inside the program image,
// handed out front to back in 16-byte steps and never freed, so that constructing them never needs
// AllocateMemory. The area holds exactly that fixed set of objects.
constexpr size_t kStaticStep = 16;

// Example: a 40-byte type takes a 48-byte slot, which keeps every object 16-byte aligned.
template <class T> constexpr size_t StaticSlotSize()
{
    static_assert(alignof(T) <= kStaticStep);
    return (sizeof(T) + kStaticStep - 1) & ~(kStaticStep - 1);
}

constexpr size_t kStaticAreaSize = StaticSlotSize<MemoryManager>() + StaticSlotSize<DynamicHeapAllocator>() +
                                   4 * StaticSlotSize<SystemHeapAllocator>() +
                                   StaticSlotSize<ThreadsafeLinearAllocator>() +
                                   StaticSlotSize<TLSAllocator>();

alignas(kStaticStep) unsigned char gStaticArea[kStaticAreaSize];
size_t gStaticAreaUsed = 0;

// Hands out the next slot and constructs the object in place. Running past the area aborts instead
// of using the heap, and no slot is ever given back.
template <class T, class... Args> T* StaticNew(Args&&... args)
{
    size_t offset = gStaticAreaUsed;
    gStaticAreaUsed += StaticSlotSize<T>();
    if (gStaticAreaUsed > kStaticAreaSize)
        abort();
    return new (gStaticArea + offset) T(std::forward<Args>(args)...);
}

std::atomic<MemoryManager*> gManager{nullptr};
std::atomic<bool> gManagerConstructing{false};

// The thread that wins the flag constructs and publishes the manager. Any other thread that
// arrives meanwhile yields until the pointer appears, so no caller sees a half-built manager.
[[gnu::noinline]] MemoryManager& ConstructManager()
{
    bool expected = false;
    if (gManagerConstructing.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
    {
        MemoryManager* manager = StaticNew<MemoryManager>();
        gManager.store(manager, std::memory_order_release);
        return *manager;
    }
    MemoryManager* manager;
    while ((manager = gManager.load(std::memory_order_acquire)) == nullptr)
        sched_yield();
    return *manager;
}

constexpr uint64_t kSizeLimit = 0xFFFFFFFFu;
constexpr uint64_t kOverflowHeadroom = 65537;
constexpr uint32_t kOverflowErrorMode = kLogModeError | kLogModeFatal;
constexpr uint32_t kOverflowWarningMode = kLogModeScriptingWarning;
constexpr uint32_t kOutOfMemoryMode = kLogModeError | kLogModeFatal | kLogModeDontExtractStacktrace;

// The labels of the built-in heaps beside "ALLOC_DEFAULT".
constexpr MemoryLabel kGfxLabels[] = {kMemDynamicGeometry, kMemVertexData,      kMemImmediateGeometry,
                                      kMemGeometry,        kMemBatchedGeometry, kMemTexture};
constexpr MemoryLabel kProfilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};

// A text of fixed capacity that never allocates; what does not fit is cut off.
class FixedText
{
public:
    // The buffer becomes an empty string at once, so Text is valid before any append; the capacity
    // must be at least 1.
    FixedText(char* buffer, size_t capacity) : m_Buffer(buffer), m_Capacity(capacity) { m_Buffer[0] = '\0'; }

    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Nothing more fits once only the terminator's byte is left.
        if (m_Length + 1 >= m_Capacity)
            return;
        va_list args;
        va_start(args, format);
        int written = vsnprintf(m_Buffer + m_Length, m_Capacity - m_Length, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted, so the length is clamped to the last usable
        // byte. With capacity 16 and length 10, appending 8 characters writes 5 and leaves the
        // length at 15. A negative result changes nothing.
        if (written > 0)
            m_Length = std::min(m_Length + size_t(written), m_Capacity - 1);
    }
    const char* Text() const { return m_Buffer; }

private:
    char* m_Buffer;
    size_t m_Capacity;
    size_t m_Length = 0;
};

char gOutOfMemoryReport[MemoryManager::kOutOfMemoryReportCapacity];
// The flag is per thread, so a failure on one thread while another is reporting still gets its own
// report, serialized by m_ReportMutex.
constinit thread_local bool tReportingOutOfMemory = false;

constexpr const char* kOverviewTitle = "Memory overview\n\n";
constexpr const char* kOverviewLine = "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n";
} // namespace

MemoryManager& GetMemoryManager()
{
    MemoryManager* manager = gManager.load(std::memory_order_acquire);
    // Once the manager exists, the common path is a single acquire load.
    if (__builtin_expect(manager != nullptr, 1))
        return *manager;
    return ConstructManager();
}

MemoryManager::MemoryManager()
{
    // Slot i starts out holding i + 1, the next free slot, with the head at 0. A value of
    // kMemMaxCustomAllocators ends the list, and only larger values are read as allocator
    // pointers.
    for (int slot = 0; slot < kMemMaxCustomAllocators; ++slot)
        m_CustomSlots[slot].store(uintptr_t(slot + 1), std::memory_order_relaxed);
    m_CustomFreeHead = 0;
    // The fallback heap is built with locking on because every label, on any thread, reaches it
    // until the built-ins exist.
    m_FallbackAllocator = StaticNew<DynamicHeapAllocator>(kFallbackBlockSize, true, "ALLOC_FALLBACK");
    MapAllLabels(m_FallbackAllocator);
}

void MemoryManager::MapAllLabels(MemoryAllocator* allocator)
{
    for (auto& entry : m_LabelMap)
        entry.store(allocator, std::memory_order_release);
}

void MemoryManager::AddAllocator(MemoryAllocator* allocator)
{
    // The pointer is stored before the new count is published, so a reader that sees the count
    // also sees the entry. Registrations past kMaxAllocators are dropped silently.
    int count = m_AllocatorCount.load(std::memory_order_relaxed);
    if (count >= kMaxAllocators)
        return;
    m_Allocators[count].store(allocator, std::memory_order_release);
    m_AllocatorCount.store(count + 1, std::memory_order_release);
}

MemoryAllocator* MemoryManager::GetAllocatorAt(int index) const
{
    if (index < 0 || index >= GetAllocatorCount())
        return nullptr;
    return m_Allocators[index].load(std::memory_order_acquire);
}

void MemoryManager::InitializeMainThreadAllocators()
{
    SystemHeapAllocator* defaultHeap = StaticNew<SystemHeapAllocator>("ALLOC_DEFAULT");
    AddAllocator(defaultHeap);
    // Every label first maps to ALLOC_DEFAULT, and only then are specific labels overridden;
    // reversing the order would erase the overrides. TempOverflow, Manager and every label not set
    // below stay on ALLOC_DEFAULT.
    MapAllLabels(defaultHeap);

    ThreadsafeLinearAllocator* tempJob =
        StaticNew<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
    AddAllocator(tempJob);
    m_LabelMap[kMemTempJobAlloc].store(tempJob, std::memory_order_release);

    SystemHeapAllocator* gameObjects = StaticNew<SystemHeapAllocator>("ALLOC_GAMEOBJECT");
    AddAllocator(gameObjects);
    SystemHeapAllocator* gfx = StaticNew<SystemHeapAllocator>("ALLOC_GFX");
    AddAllocator(gfx);
    SystemHeapAllocator* profiler = StaticNew<SystemHeapAllocator>("ALLOC_PROFILER");
    AddAllocator(profiler);

    m_LabelMap[kMemBaseObject].store(gameObjects, std::memory_order_release);
    for (MemoryLabel label : kGfxLabels)
        m_LabelMap[label].store(gfx, std::memory_order_release);
    for (MemoryLabel label : kProfilerLabels)
        m_LabelMap[label].store(profiler, std::memory_order_release);

    TLSAllocator* threadTemp = StaticNew<TLSAllocator>("ALLOC_TEMP_THREAD");
    m_ThreadTempAllocator.store(threadTemp, std::memory_order_release);
    m_LabelMap[kMemTempAlloc].store(threadTemp, std::memory_order_release);
    AddAllocator(threadTemp);

    m_Initialized = true;
    // Active is set last, with release ordering, after every map entry is stored;
    // s_ProcessManagerActive follows only for the process-wide manager.
    m_Active.store(true, std::memory_order_release);
    if (this == gManager.load(std::memory_order_acquire))
        s_ProcessManagerActive.store(true, std::memory_order_release);
}

MemoryAllocator* MemoryManager::GetCustomAllocator(MemoryLabel label) const
{
    if (label < kMemFirstCustomLabel || label >= kMemLabelEnd)
        return nullptr;
    uintptr_t value = m_CustomSlots[label - kMemFirstCustomLabel].load(std::memory_order_acquire);
    // Free slots hold free-list links no larger than kMemMaxCustomAllocators, so they read as no
    // allocator.
    return value > uintptr_t(kMemMaxCustomAllocators) ? reinterpret_cast<MemoryAllocator*>(value) : nullptr;
}

MemoryAllocator* MemoryManager::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemBuiltinLabelCount)
        return m_LabelMap[label].load(std::memory_order_acquire);
    return GetCustomAllocator(label);
}

MemoryLabel MemoryManager::AddCustomAllocator(MemoryAllocator* allocator)
{
    MutexLock lock(m_CustomMutex);
    if (allocator == nullptr || m_CustomFreeHead >= uintptr_t(kMemMaxCustomAllocators))
        return kMemInvalidLabel;
    // Pops the head of the free list: on an empty table the first call takes slot 0, returns
    // kMemFirstCustomLabel and moves the head to 1. A full table leaves the head at
    // kMemMaxCustomAllocators and yields kMemInvalidLabel.
    uintptr_t slot = m_CustomFreeHead;
    m_CustomFreeHead = m_CustomSlots[slot].load(std::memory_order_relaxed);
    m_CustomSlots[slot].store(reinterpret_cast<uintptr_t>(allocator), std::memory_order_release);
    return kMemFirstCustomLabel + MemoryLabel(slot);
}

void MemoryManager::RemoveCustomAllocator(MemoryLabel label)
{
    if (label < kMemFirstCustomLabel || label >= kMemLabelEnd)
        return;
    MutexLock lock(m_CustomMutex);
    uintptr_t slot = uintptr_t(label - kMemFirstCustomLabel);
    // A slot that already holds a free-list link is not pushed a second time.
    if (m_CustomSlots[slot].load(std::memory_order_relaxed) <= uintptr_t(kMemMaxCustomAllocators))
        return;
    m_CustomSlots[slot].store(m_CustomFreeHead, std::memory_order_release);
    m_CustomFreeHead = slot;
}

bool MemoryManager::PassesOverflowGuard(size_t size, size_t alignment, uint32_t options) const
{
    // The alignment mask counts as at least 15. Size and mask are each checked against 0xFFFFFFFF
    // first, so the 64-bit sum cannot wrap, and the sum with 65537 bytes of headroom must stay
    // within that limit. Example: 0xFFFF0000 at alignment 16 gives 0xFFFF0000 + 15 + 65537 =
    // 0x100000010, which fails.
    uint64_t alignmentMask = (uint64_t(alignment) - 1) | 15;
    if (uint64_t(size) <= kSizeLimit && alignmentMask <= kSizeLimit &&
        uint64_t(size) + alignmentMask + kOverflowHeadroom <= kSizeLimit)
        return true;
    // Callers that allow failure get a scripting warning; all others get a fatal error.
    uint32_t mode = (options & kAllocateOptionMayFail) ? kOverflowWarningMode : kOverflowErrorMode;
    LogMessageEntry("Overflow in memory allocator.", 0, __FILE__, __LINE__, mode, 0, 0, 0);
    return false;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                              const char* file, int32_t line)
{
    if (size == 0)
        size = 1;
    if (alignment == 0)
        alignment = 1;
    if (!PassesOverflowGuard(size, alignment, options))
        return nullptr;
    // Raises the alignment to at least 16: 1 and 16 give 16, while 32 and 64 stay as they are.
    alignment = ((alignment - 1) | 15) + 1;

    // Before initialization and after shutdown, every request goes to ALLOC_FALLBACK whatever its
    // label, and no out-of-memory report is made.
    if (!IsActive())
        return m_FallbackAllocator->Allocate(size, alignment);

    if (label == kMemTempAlloc)
    {
        // The calling thread's stack; a thread without one (or whose stack's fallback failed) is served
        // by TempOverflow.
        TLSAllocator* threadTemp = GetThreadTempAllocator();
        void* pointer = threadTemp ? threadTemp->Allocate(size, alignment) : nullptr;
        if (pointer)
            return pointer;
        // Falls through to the label path below, so a failure there is reported under
        // TempOverflow.
        label = kMemTempOverflow;
    }

    MemoryAllocator* allocator = GetAllocator(label);
    void* pointer = allocator ? allocator->Allocate(size, alignment) : nullptr;
    // A missing allocator counts as a failure too, and is reported unless the caller allowed
    // failure.
    if (pointer == nullptr && (options & kAllocateOptionMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, file, line);
    return pointer;
}

void* MemoryManager::Reallocate(void* pointer, size_t size, size_t alignment, MemoryLabel label,
                                uint32_t options, const char* file, int32_t line)
{
    if (pointer == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(pointer, label);
        return nullptr;
    }
    if (alignment == 0)
        alignment = 1;
    if (!PassesOverflowGuard(size, alignment, options))
        return nullptr;
    alignment = ((alignment - 1) | 15) + 1;

    if (!IsActive())
        return m_FallbackAllocator->Reallocate(pointer, size, alignment);

    bool mayFail = (options & kAllocateOptionMayFail) != 0;
    // Labels up to TempOverflow go to their allocator without asking whether it owns the block.
    if (label >= 0 && label <= kMemTempOverflow)
    {
        if (label == kMemTempAlloc)
        {
            TLSAllocator* threadTemp = GetThreadTempAllocator();
            if (threadTemp == nullptr || !threadTemp->IsAssigned())
            {
                // Without a stack the block came from TempOverflow.
                return Reallocate(pointer, size, alignment, kMemTempOverflow, options, file, line);
            }
            void* moved = threadTemp->Reallocate(pointer, size, alignment);
            if (moved == nullptr && !mayFail)
                ReportOutOfMemory(size, alignment, label, file, line);
            return moved;
        }
        MemoryAllocator* allocator = GetAllocator(label);
        void* moved = allocator ? allocator->Reallocate(pointer, size, alignment) : nullptr;
        if (moved == nullptr && !mayFail)
            ReportOutOfMemory(size, alignment, label, file, line);
        return moved;
    }

    MemoryAllocator* allocator = GetAllocator(label);
    // Contains decides whether the label's allocator can resize the block itself.
    if (allocator && allocator->Contains(pointer))
    {
        void* moved = allocator->Reallocate(pointer, size, alignment);
        if (moved == nullptr && !mayFail)
            ReportOutOfMemory(size, alignment, label, file, line);
        return moved;
    }

    // The block belongs to another allocator: move it into a new block of this label.
    MemoryAllocator* owner = FindOwner(pointer);
    // An unowned pointer fails with null and is left as it was.
    if (owner == nullptr)
        return nullptr;
    // The new block comes through Allocate, which reports out-of-memory itself; the owner frees
    // the old block only after the copy, so a failed move leaves it valid.
    void* moved = Allocate(size, alignment, label, options, file, line);
    if (moved == nullptr)
        return nullptr;
    // The copy takes the smaller of the new size and the owner's GetPtrSize.
    size_t oldSize = owner->GetPtrSize(pointer);
    memcpy(moved, pointer, size < oldSize ? size : oldSize);
    owner->Deallocate(pointer);
    return moved;
}

void MemoryManager::Deallocate(void* pointer, MemoryLabel label)
{
    if (pointer == nullptr)
        return;
    // After shutdown FindOwner sees no built-in allocators, so only the fallback and custom
    // allocators can still claim the block.
    if (!IsActive())
    {
        // Blocks that nobody owns (served by allocators that are gone) are left alone.
        if (MemoryAllocator* owner = FindOwner(pointer))
            owner->Deallocate(pointer);
        return;
    }

    if (label == kMemTempAlloc)
    {
        TLSAllocator* threadTemp = GetThreadTempAllocator();
        // A thread with a stack hands the block to it; without a stack, the block came from
        // TempOverflow.
        if (threadTemp && threadTemp->IsAssigned())
            threadTemp->TryDeallocate(pointer);
        else if (MemoryAllocator* overflow = GetAllocator(kMemTempOverflow))
            overflow->Deallocate(pointer);
        return;
    }
    // Blocks under temp labels go to their allocator without an ownership check.
    if (label == kMemTempLabels || label == kMemTempJobAlloc || label == kMemTempOverflow)
    {
        if (MemoryAllocator* allocator = GetAllocator(label))
            allocator->Deallocate(pointer);
        return;
    }

    MemoryAllocator* allocator = GetAllocator(label);
    // The label's allocator is asked first, then a block freed under another label is found by
    // FindOwner; only a pointer that no allocator claims reaches SystemFree.
    if (allocator && allocator->TryDeallocate(pointer))
        return;
    if (MemoryAllocator* owner = FindOwner(pointer))
    {
        owner->Deallocate(pointer);
        return;
    }
    // Nobody owns the block: it came from the system allocator directly.
    SystemFree(pointer);
}

MemoryAllocator* MemoryManager::FindOwner(const void* pointer)
{
    // Search order: built-ins that report IsAssigned, then the fallback heap, then the custom
    // allocators under their lock, and last the thread-temp allocator without the IsAssigned
    // check.
    int count = GetAllocatorCount();
    for (int i = 0; i < count; ++i)
    {
        MemoryAllocator* allocator = m_Allocators[i].load(std::memory_order_acquire);
        if (allocator && allocator->IsAssigned() && allocator->Contains(pointer))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator;
    {
        MutexLock lock(m_CustomMutex);
        for (const auto& slot : m_CustomSlots)
        {
            uintptr_t value = slot.load(std::memory_order_acquire);
            if (value <= uintptr_t(kMemMaxCustomAllocators))
                continue;
            MemoryAllocator* custom = reinterpret_cast<MemoryAllocator*>(value);
            if (custom->Contains(pointer))
                return custom;
        }
    }
    TLSAllocator* threadTemp = GetThreadTempAllocator();
    if (threadTemp && threadTemp->Contains(pointer))
        return threadTemp;
    return nullptr;
}

void MemoryManager::ThreadInitialize(uint32_t tempSize)
{
    bool mainThread = CurrentThreadIsMainThread();
    // The main thread's first call builds the built-in allocators. m_Initialized is never reset,
    // so neither a second call nor one after shutdown rebuilds them or runs past the static area.
    if (mainThread && !m_Initialized)
        InitializeMainThreadAllocators();
    TLSAllocator* threadTemp = GetThreadTempAllocator();
    if (threadTemp == nullptr || threadTemp->IsAssigned())
        return;

    // A zero tempSize picks the default for the main thread or for a worker.
    uint32_t blockSize =
        tempSize != 0 ? tempSize : (mainThread ? kMainThreadTempSize : kWorkerThreadTempSize);
    // The stack object is allocated under kMemManager, which ALLOC_DEFAULT serves once the
    // built-ins exist; if this fails, the thread simply stays without a stack.
    void* object = Allocate(sizeof(ThreadStackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    if (object == nullptr)
        return;
    // The stack gets TempJob as its fallback label on the main thread and TempOverflow on workers.
    MemoryLabel fallbackLabel = mainThread ? kMemTempJobAlloc : kMemTempOverflow;
    ThreadStackAllocator* stack =
        new (object) ThreadStackAllocator(blockSize, fallbackLabel, "ALLOC_TEMP_THREAD");
    threadTemp->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    int count = GetAllocatorCount();
    // Each thread's cleanup is forwarded to every built-in allocator; only the main thread, while
    // active, goes on to shut down.
    for (int i = 0; i < count; ++i)
        m_Allocators[i].load(std::memory_order_acquire)->ThreadCleanup();
    if (!CurrentThreadIsMainThread() || !IsActive())
        return;

    // Shut down: from now on "ALLOC_FALLBACK" serves every label, and blocks it does not own are left
    // alone when freed. The objects stay in the static area.
    m_Active.store(false, std::memory_order_release);
    if (this == gManager.load(std::memory_order_acquire))
        s_ProcessManagerActive.store(false, std::memory_order_release);
    // Cleared before the allocators are destroyed, so later calls no longer reach the thread-temp
    // allocator.
    m_ThreadTempAllocator.store(nullptr, std::memory_order_release);
    // Destroys the allocators in reverse order of registration. Each entry is nulled before its
    // destructor runs, and the storage stays in the static area.
    for (int i = count - 1; i >= 0; --i)
    {
        MemoryAllocator* allocator = m_Allocators[i].load(std::memory_order_acquire);
        m_Allocators[i].store(nullptr, std::memory_order_release);
        allocator->~MemoryAllocator();
    }
    m_AllocatorCount.store(0, std::memory_order_release);
    MapAllLabels(m_FallbackAllocator);
}

void MemoryManager::SetTempAllocatorSize(uint32_t size)
{
    TLSAllocator* threadTemp = GetThreadTempAllocator();
    // Only the stack the thread-temp allocator returns for the calling thread is resized; without
    // one, nothing happens.
    ThreadStackAllocator* stack = threadTemp ? threadTemp->GetCurrentStack() : nullptr;
    if (stack)
        stack->SetBlockSize(size);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    int count = GetAllocatorCount();
    // Only the registered built-ins receive frame maintenance; custom allocators do not.
    for (int i = 0; i < count; ++i)
        m_Allocators[i].load(std::memory_order_acquire)->FrameMaintenance(cleanup);
}

// The sum of one statistic over the built-in allocators and the occupied custom slots.
size_t MemoryManager::SumOverAllocators(size_t (MemoryAllocator::*statistic)() const)
{
    size_t total = 0;
    int count = GetAllocatorCount();
    for (int i = 0; i < count; ++i)
        total += (m_Allocators[i].load(std::memory_order_acquire)->*statistic)();
    // Custom slots are read under m_CustomMutex; the built-ins are read without it.
    MutexLock lock(m_CustomMutex);
    for (const auto& slot : m_CustomSlots)
    {
        uintptr_t value = slot.load(std::memory_order_acquire);
        if (value > uintptr_t(kMemMaxCustomAllocators))
            total += (reinterpret_cast<MemoryAllocator*>(value)->*statistic)();
    }
    return total;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    return SumOverAllocators(&MemoryAllocator::GetAllocatedMemorySize);
}

size_t MemoryManager::GetTotalReservedMemory()
{
    return SumOverAllocators(&MemoryAllocator::GetReservedMemorySize);
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    // The two totals come from separate passes, so allocations made between them can shift the
    // difference.
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

void MemoryManager::AppendMemoryOverview(std::string& text)
{
    text += kOverviewTitle;
    int count = GetAllocatorCount();
    for (int i = 0; i < count; ++i)
    {
        MemoryAllocator* allocator = m_Allocators[i].load(std::memory_order_acquire);
        // Each line is cut at 511 characters by snprintf.
        char line[512];
        snprintf(line, sizeof(line), kOverviewLine, allocator->GetName(), allocator->GetAllocatedMemorySize(),
                 allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
        text += line;
    }
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, const char* file,
                                      int32_t line)
{
    // The report is built without the heap; a failure while reporting (the log itself running out of
    // memory) does not report again.
    if (tReportingOutOfMemory)
        return;
    tReportingOutOfMemory = true;
    {
        // The report buffer is a single static array, so reports from different threads take
        // m_ReportMutex in turn.
        MutexLock lock(m_ReportMutex);
        FixedText text(gOutOfMemoryReport, sizeof(gOutOfMemoryReport));
        text.AppendFormat("Could not allocate memory: System out of memory!\n");
        text.AppendFormat("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size,
                          int(alignment), GetMemoryLabelName(label));
        text.AppendFormat("Allocation happend at: Line:%d in %s\n", int(line), file ? file : "");
        text.AppendFormat("%s", kOverviewTitle);
        int count = GetAllocatorCount();
        for (int i = 0; i < count; ++i)
        {
            MemoryAllocator* allocator = m_Allocators[i].load(std::memory_order_acquire);
            text.AppendFormat(kOverviewLine, allocator->GetName(), allocator->GetAllocatedMemorySize(),
                              allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
        }
        // The text goes both to the console and to the log, the latter as a fatal error without a
        // stack trace.
        ConsolePrint("%s", text.Text());
        LogMessageEntry(text.Text(), 0, __FILE__, __LINE__, kOutOfMemoryMode, 0, 0, 0);
    }
    // Cleared so that a later failure on this thread is reported again.
    tReportingOutOfMemory = false;
}

void* AllocateMemoryThroughManager(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                   const char* file, int32_t line)
{
    // Each entry point resolves the manager through GetMemoryManager, so the first call from any
    // thread builds it.
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void FreeMemoryThroughManager(void* pointer, MemoryLabel label)
{
    GetMemoryManager().Deallocate(pointer, label);
}

void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                       const char* file, int32_t line)
{
    return GetMemoryManager().Reallocate(pointer, size, alignment, label, options, file, line);
}

void MemoryManagerThreadInitialize(uint32_t tempSize)
{
    GetMemoryManager().ThreadInitialize(tempSize);
}

void MemoryManagerThreadCleanup()
{
    GetMemoryManager().ThreadCleanup();
}
