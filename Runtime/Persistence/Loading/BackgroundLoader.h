#pragma once
// The one loading thread ("PlornPreload") and the main-thread integration of what it read. Operations wait
// in a queue until the thread takes the one with the highest priority (the earliest queued among equals),
// moves it to the integration list and runs its Perform; the main thread then integrates the list in order,
// a few milliseconds per frame (UpdatePreloading), or everything at once (WaitForAllOperations).
//
// The waiting queue and the integration list share one mutex. The thread's priority value (0 low, 1 below
// normal, 2 normal, 4 high) is both its scheduling priority and the per-frame integration budget.
#include "Core/Threads/Mutex.h"
#include "Core/Threads/Semaphore.h"
#include "Core/Threads/Thread.h"
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class AsyncOperation;

class BackgroundLoader
{
public:
    static constexpr uint32_t kThreadStackSize = 128 * 1024;
    static constexpr uint32_t kThreadTempAllocatorSize = 256 * 1024;
    static constexpr int32_t kInitialThreadPriority = kBelowNormalPriority;

    enum IntegrateFlags : uint32_t
    {
        kIntegrateDefault = 0,
        kForceIntegration = 1, // integrates operations that hold back activation
        kDontStartThread = 2,
    };

    BackgroundLoader();
    // Stops the thread (without waiting for integration) and releases every operation it still holds.
    ~BackgroundLoader();
    BackgroundLoader(const BackgroundLoader&) = delete;
    BackgroundLoader& operator=(const BackgroundLoader&) = delete;

    // Adds one reference, appends to the waiting queue and posts workAvailable.
    void QueueOperation(AsyncOperation* operation);
    // Main thread, once per frame.
    void UpdatePreloading();
    // Main thread: completes everything queued, blocking.
    void WaitForAllOperations();
    // The waiting queue or the integration list is non-empty.
    bool IsLoading();
    // Main thread: ends the thread; operations still waiting are cancelled and released.
    void StopLoaderThread();
    // Sets the registry's and the loader's abort flags, then stops the thread without waiting for
    // integration.
    void AbortAllLoading();

    // Main thread: integrates the first operation of the integration list when it is ready. Returns
    // whether one was integrated.
    bool IntegrateOneOperation(uint32_t flags, float budgetMilliseconds);

    int32_t GetThreadPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    void SetThreadPriority(int32_t priority);
    // The per-frame integration budget of a priority value: 2, 4, 10 or 50 ms (4 for unknown values).
    static float BudgetForPriority(int32_t priority);

    bool IsThreadRunning() const { return m_ThreadStarted; }
    size_t GetWaitingCount();
    size_t GetIntegrationCount();

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void StartThreadIfNeeded();
    AsyncOperation* TakeHighestPriorityLocked();
    bool AnyMustCompleteNextFrame();
    // Takes the operations out of the list, releases their callback data and the loader's reference.
    template <class Container> void CancelAll(Container& operations);

    Mutex m_QueueMutex;
    std::vector<AsyncOperation*> m_Waiting;     // in queue order
    std::deque<AsyncOperation*> m_Integrating;  // in completion order
    std::unique_ptr<Semaphore> m_WorkAvailable; // posted once per queued operation
    Semaphore m_Integrated;                     // posted after integrating an operation that holds the thread
    std::atomic<bool> m_ThreadWaitsForIntegration{false};
    Thread m_Thread;
    bool m_ThreadStarted = false; // main thread only
    std::atomic<int32_t> m_Priority{kInitialThreadPriority};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Abort{false};
};

// The process-wide loader, created on first use and destroyed at quit.
BackgroundLoader& GetBackgroundLoader();
BackgroundLoader* GetBackgroundLoaderPtr();
void DestroyBackgroundLoader();
