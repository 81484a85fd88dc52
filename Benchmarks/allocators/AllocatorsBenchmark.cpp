// Temporaries on the engine's allocators beside the general-purpose allocators a program would otherwise
// use: allocate/free pairs of 16 to 256 bytes on the calling thread's stack (label TempAlloc) beside glibc
// malloc, mimalloc and jemalloc, and four threads allocating job temporaries (label TempJobAlloc, the
// lock-free linear allocator) beside the same references.
#include "Common/RatioReport.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Memory/TLSAllocator.h"
#include "Core/Threads/MainThread.h"
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace
{
// The reference allocators, looked up in their own shared objects so that they never interpose on the
// program's malloc.
struct References
{
    void* (*miMalloc)(size_t) = nullptr;
    void (*miFree)(void*) = nullptr;
    void* (*jeMallocx)(size_t, int) = nullptr;
    void (*jeDallocx)(void*, int) = nullptr;
};
References gReferences;

void LoadReferences()
{
    if (void* mimalloc = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL))
    {
        gReferences.miMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(mimalloc, "mi_malloc"));
        gReferences.miFree = reinterpret_cast<void (*)(void*)>(dlsym(mimalloc, "mi_free"));
    }
    else
    {
        fprintf(stderr, "mimalloc not available: %s\n", dlerror());
    }
    if (void* jemalloc = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL))
    {
        gReferences.jeMallocx = reinterpret_cast<void* (*)(size_t, int)>(dlsym(jemalloc, "mallocx"));
        gReferences.jeDallocx = reinterpret_cast<void (*)(void*, int)>(dlsym(jemalloc, "dallocx"));
    }
    else
    {
        fprintf(stderr, "jemalloc not available: %s\n", dlerror());
    }
}

// jemalloc uses initial-exec thread-local storage, which a library opened after start-up can only get
// from the C library's reserve; the program restarts itself once with a larger reserve.
void EnsureStaticTlsReserve(char** argv)
{
    if (getenv("PLORN_ALLOCATORS_BENCH_RESTARTED"))
        return;
    std::string tunables = "glibc.rtld.optional_static_tls=65536";
    if (const char* existing = getenv("GLIBC_TUNABLES"))
        tunables = std::string(existing) + ":" + tunables;
    setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
    setenv("PLORN_ALLOCATORS_BENCH_RESTARTED", "1", 1);
    execv("/proc/self/exe", argv);
    // Not restarted: carry on, jemalloc may just be missing from the comparison.
}

// Request sizes of 16 to 256 bytes in a fixed random order.
constexpr size_t kSizeCount = 1024;
const std::array<uint32_t, kSizeCount>& Sizes()
{
    static const std::array<uint32_t, kSizeCount> sizes = []
    {
        std::array<uint32_t, kSizeCount> s{};
        std::mt19937 random(2024);
        for (uint32_t& size : s)
            size = 16 + random() % 241;
        return s;
    }();
    return sizes;
}

void Touch(void* pointer)
{
    static_cast<volatile char*>(pointer)[0] = 1;
    benchmark::DoNotOptimize(pointer);
}

struct PlornTemp
{
    static void Prepare()
    {
        // Threads of the benchmark library other than the main one get their own (smaller) stack.
        if (!GetMemoryManager().GetThreadTempAllocator()->IsAssigned())
            MemoryManagerThreadInitialize();
    }
    static void* Allocate(size_t size) { return AllocateMemory(size, 16, kMemTempAlloc); }
    static void Free(void* pointer) { FreeMemory(pointer, kMemTempAlloc); }
};

struct PlornJobTemp
{
    static void Prepare() {}
    static void* Allocate(size_t size) { return AllocateMemory(size, 16, kMemTempJobAlloc); }
    static void Free(void* pointer) { FreeMemory(pointer, kMemTempJobAlloc); }
};

struct Glibc
{
    static void Prepare() {}
    static void* Allocate(size_t size) { return malloc(size); }
    static void Free(void* pointer) { free(pointer); }
};

struct Mimalloc
{
    static void Prepare() {}
    static void* Allocate(size_t size) { return gReferences.miMalloc(size); }
    static void Free(void* pointer) { gReferences.miFree(pointer); }
};

struct Jemalloc
{
    static void Prepare() {}
    static void* Allocate(size_t size) { return gReferences.jeMallocx(size, 0); }
    static void Free(void* pointer) { gReferences.jeDallocx(pointer, 0); }
};

template <class A> bool Available()
{
    if constexpr (std::is_same_v<A, Mimalloc>)
        return gReferences.miMalloc && gReferences.miFree;
    else if constexpr (std::is_same_v<A, Jemalloc>)
        return gReferences.jeMallocx && gReferences.jeDallocx;
    else
        return true;
}

// One temporary at a time: allocate, use, free.
template <class A> void BM_TempPairs(benchmark::State& state)
{
    if (!Available<A>())
    {
        state.SkipWithError("allocator not available");
        return;
    }
    A::Prepare();
    const std::array<uint32_t, kSizeCount>& sizes = Sizes();
    size_t next = 0;
    for (auto _ : state)
    {
        void* pointer = A::Allocate(sizes[next++ & (kSizeCount - 1)]);
        Touch(pointer);
        A::Free(pointer);
    }
    state.SetItemsProcessed(state.iterations());
}

// A job's temporaries: a few blocks live at once, freed when the job is done.
template <class A> void BM_JobTemporaries(benchmark::State& state)
{
    if (!Available<A>())
    {
        state.SkipWithError("allocator not available");
        return;
    }
    A::Prepare();
    const std::array<uint32_t, kSizeCount>& sizes = Sizes();
    size_t next = size_t(state.thread_index()) * 97;
    constexpr int kPerJob = 4;
    void* blocks[kPerJob];
    for (auto _ : state)
    {
        for (void*& block : blocks)
        {
            block = A::Allocate(sizes[next++ & (kSizeCount - 1)]);
            Touch(block);
        }
        for (void* block : blocks)
            A::Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kPerJob);
}

// Job data handed to another thread, the case the shared linear allocator is built for: threads pair up,
// one allocates and passes each temporary through a ring, the other frees it.
struct alignas(64) HandoffRing
{
    static constexpr size_t kCapacity = 1024;
    std::atomic<size_t> head{0};
    alignas(64) std::atomic<size_t> tail{0};
    alignas(64) void* slots[kCapacity] = {};
};
HandoffRing gHandoffRings[2];

template <class A> void BM_JobTemporariesHandoff(benchmark::State& state)
{
    if (!Available<A>() || state.threads() != 4)
    {
        state.SkipWithError("allocator not available");
        return;
    }
    A::Prepare();
    HandoffRing& ring = gHandoffRings[state.thread_index() / 2];
    bool producer = state.thread_index() % 2 == 0;
    const std::array<uint32_t, kSizeCount>& sizes = Sizes();
    size_t next = size_t(state.thread_index()) * 97;
    // Every thread runs the same number of iterations, so each ring is empty again at the end of a run.
    for (auto _ : state)
    {
        if (producer)
        {
            void* block = A::Allocate(sizes[next++ & (kSizeCount - 1)]);
            Touch(block);
            size_t tail = ring.tail.load(std::memory_order_relaxed);
            while (tail - ring.head.load(std::memory_order_acquire) == HandoffRing::kCapacity)
                sched_yield();
            ring.slots[tail % HandoffRing::kCapacity] = block;
            ring.tail.store(tail + 1, std::memory_order_release);
        }
        else
        {
            size_t head = ring.head.load(std::memory_order_relaxed);
            while (ring.tail.load(std::memory_order_acquire) == head)
                sched_yield();
            void* block = ring.slots[head % HandoffRing::kCapacity];
            ring.head.store(head + 1, std::memory_order_release);
            A::Free(block);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_TempPairs, PlornTemp);
BENCHMARK_TEMPLATE(BM_TempPairs, Glibc);
BENCHMARK_TEMPLATE(BM_TempPairs, Mimalloc);
BENCHMARK_TEMPLATE(BM_TempPairs, Jemalloc);

BENCHMARK_TEMPLATE(BM_JobTemporaries, PlornJobTemp)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_JobTemporaries, Glibc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_JobTemporaries, Mimalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_JobTemporaries, Jemalloc)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_TEMPLATE(BM_JobTemporariesHandoff, PlornJobTemp)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_JobTemporariesHandoff, Glibc)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_JobTemporariesHandoff, Mimalloc)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_JobTemporariesHandoff, Jemalloc)->Threads(4)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    EnsureStaticTlsReserve(argv);
    SetMainThread();
    MemoryManagerThreadInitialize();
    LoadReferences();

    const RatioGoal goals[] = {
        {"temp_stack_pairs_vs_glibc", "BM_TempPairs<PlornTemp>", "BM_TempPairs<Glibc>", "<=", 0.2},
        {"temp_stack_pairs_vs_mimalloc", "BM_TempPairs<PlornTemp>", "BM_TempPairs<Mimalloc>", "<=", 0.5},
        {"temp_stack_pairs_vs_jemalloc", "BM_TempPairs<PlornTemp>", "BM_TempPairs<Jemalloc>", "<=", 0.5},
        {"job_temp_4threads_vs_mimalloc", "BM_JobTemporaries<PlornJobTemp>/real_time/threads:4",
         "BM_JobTemporaries<Mimalloc>/real_time/threads:4", "<=", 1.0},
        {"job_temp_4threads_vs_glibc", "BM_JobTemporaries<PlornJobTemp>/real_time/threads:4",
         "BM_JobTemporaries<Glibc>/real_time/threads:4", "<=", 1.0},
        {"job_temp_handoff_4threads_vs_mimalloc",
         "BM_JobTemporariesHandoff<PlornJobTemp>/real_time/threads:4",
         "BM_JobTemporariesHandoff<Mimalloc>/real_time/threads:4", "<=", 1.0},
    };
    int result = RunBenchmarksWithRatios(argc, argv, goals, int(sizeof(goals) / sizeof(goals[0])));
    MemoryManagerThreadCleanup();
    return result;
}
