/*
 * Runs one loading thread that performs queued operations by priority, and lets the main thread
 * integrate the finished ones in completion order within a time budget. The loader holds one
 * reference per operation from QueueOperation until that operation is integrated or cancelled. An
 * operation whose LoaderMayContinue is false keeps the thread blocked on m_Integrated until the
 * main thread has integrated it. Stopping joins the thread, replaces the work semaphore and
 * cancels whatever still waits.
 */
#include "Persistence/Loading/BackgroundLoader.h"
#include "Core/Memory/MemoryManager.h"
#include "Persistence/Loading/AsyncOperation.h"
#include "Persistence/Loading/LoadingMessages.h"
#include "Persistence/Loading/SceneLoadingHooks.h"
#include "Persistence/PersistenceRegistry.h"
#include <chrono>
#include <limits>

namespace
{
BackgroundLoader* gLoader = nullptr;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' instrumentation multiplies stack frames; the thread keeps the same headroom there.
constexpr uint32_t kStackScale = 8;
#else
constexpr uint32_t kStackScale = 1;
#endif

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// The work semaphore sits behind a pointer so StopLoaderThread can swap in a fresh one, which
// drops signals left by operations that were never taken.
BackgroundLoader::BackgroundLoader() : m_WorkAvailable(std::make_unique<Semaphore>())
{
    m_Thread.SetName(LoadingMessages::kLoaderThreadName);
}

BackgroundLoader::~BackgroundLoader()
{
    // With abort set, StopLoaderThread signals m_Integrated instead of integrating, so the
    // destructor runs no completion callbacks; operations still in the integration list are then
    // released by CancelAll.
    m_Abort.store(true);
    StopLoaderThread();
    CancelAll(m_Integrating);
}

template <class Container> void BackgroundLoader::CancelAll(Container& operations)
{
    // The list is swapped out under the queue mutex, so cancelling callbacks and Release run
    // without holding it, and the caller's list ends up empty.
    Container taken;
    {
        MutexLock lock(m_QueueMutex);
        taken.swap(operations);
    }
    for (AsyncOperation* operation : taken)
    {
        operation->CancelCompletionCallback();
        operation->Release();
    }
}

void BackgroundLoader::QueueOperation(AsyncOperation* operation)
{
    // A null operation is ignored; otherwise the loader keeps this reference until
    // IntegrateOneOperation or CancelAll releases it.
    if (!operation)
        return;
    operation->Retain();
    {
        MutexLock lock(m_QueueMutex);
        m_Waiting.push_back(operation);
    }
    m_WorkAvailable->Signal();
}

void* BackgroundLoader::ThreadEntry(void* self)
{
    static_cast<BackgroundLoader*>(self)->ThreadLoop();
    return nullptr;
}

void BackgroundLoader::ThreadLoop()
{
    // The thread wrapper gave this thread a worker-sized temporary allocator; whole files are read here, so
    // it gets a larger one (the wrapper's clean-up releases it at the end).
    MemoryManagerThreadCleanup();
    MemoryManagerThreadInitialize(kThreadTempAllocatorSize);
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    hooks.loadingThreadStarted.Invoke();
    // Replaced only after this thread has been joined.
    Semaphore& workAvailable = *m_WorkAvailable;
    for (;;)
    {
        workAvailable.WaitForSignal();
        hooks.loaderWake.Invoke();
        // Stop is checked only after waking, which is why StopLoaderThread sets m_Stop before
        // signalling.
        if (m_Stop.load())
            break;
        AsyncOperation* operation = nullptr;
        {
            MutexLock lock(m_QueueMutex);
            operation = TakeHighestPriorityLocked();
            if (!operation)
                continue;
            // The take and the append happen under one lock, so IsLoading never sees the operation
            // in neither list.
            m_Integrating.push_back(operation);
        }
        operation->Perform();
        bool mayContinue = operation->LoaderMayContinue();
        // From here on the main thread may integrate and release the operation: it is not touched again.
        operation->SetState(AsyncOperation::kBackgroundDone);
        // The thread stays blocked until IntegrateOneOperation posts m_Integrated for this
        // operation, or StopLoaderThread posts it on abort.
        if (!mayContinue)
            m_Integrated.WaitForSignal();
    }
    hooks.loadingThreadStopping.Invoke();
}

AsyncOperation* BackgroundLoader::TakeHighestPriorityLocked()
{
    if (m_Waiting.empty())
        return nullptr;
    // The strict comparison keeps the earliest queued among equals: priorities [1, 3, 3] pick
    // index 1. Erasing keeps the rest in queue order.
    size_t best = 0;
    for (size_t i = 1; i < m_Waiting.size(); ++i)
        if (m_Waiting[i]->GetPriority() > m_Waiting[best]->GetPriority())
            best = i;
    AsyncOperation* operation = m_Waiting[best];
    m_Waiting.erase(m_Waiting.begin() + std::ptrdiff_t(best));
    return operation;
}

void BackgroundLoader::StartThreadIfNeeded()
{
    // Started lazily, only when something is waiting; m_ThreadStarted follows IsRunning, so a
    // failed start is retried on the next call.
    if (m_ThreadStarted)
        return;
    {
        MutexLock lock(m_QueueMutex);
        if (m_Waiting.empty())
            return;
    }
    m_Stop.store(false);
    m_Thread.SetPriority(GetThreadPriority());
    m_Thread.Run(&ThreadEntry, this, kThreadStackSize * kStackScale);
    m_ThreadStarted = m_Thread.IsRunning();
}

bool BackgroundLoader::IntegrateOneOperation(uint32_t flags, float budgetMilliseconds)
{
    if ((flags & kDontStartThread) == 0)
        StartThreadIfNeeded();
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    if (hooks.advanceUploads)
        hooks.advanceUploads();

    AsyncOperation* operation = nullptr;
    {
        MutexLock lock(m_QueueMutex);
        if (m_Integrating.empty())
            return false;
        // Only the front is considered, so a front operation that isn't ready holds back every
        // operation behind it.
        operation = m_Integrating.front();
    }
    // Its Perform may still be filling the queues that CanIntegrate works through: wait for state 1 first.
    if (operation->GetState() != AsyncOperation::kBackgroundDone)
        return false;
    // CanIntegrate does its time-sliced work before the activation check, so an operation held
    // back from activation still gets its objects integrated; only the final step waits.
    if (!operation->CanIntegrate(budgetMilliseconds))
        return false;
    if (!operation->GetAllowSceneActivation() && (flags & kForceIntegration) == 0)
        return false;
    {
        // Only this thread removes entries, and the loading thread only appends: it is still the front.
        MutexLock lock(m_QueueMutex);
        m_Integrating.pop_front();
    }
    // Read before integrating: for such an operation the loading thread is blocked on
    // m_Integrated, and it is released only after IntegrateMainThread has run.
    bool holdsLoader = !operation->LoaderMayContinue();
    operation->IntegrateMainThread();
    if (holdsLoader)
        m_Integrated.Signal();
    operation->SetState(AsyncOperation::kComplete);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

bool BackgroundLoader::AnyMustCompleteNextFrame()
{
    MutexLock lock(m_QueueMutex);
    for (AsyncOperation* operation : m_Waiting)
        if (operation->MustCompleteNextFrame())
            return true;
    for (AsyncOperation* operation : m_Integrating)
        if (operation->MustCompleteNextFrame())
            return true;
    return false;
}

float BackgroundLoader::BudgetForPriority(int32_t priority)
{
    switch (priority)
    {
    case kLowPriority:
        return 2.0f;
    case kBelowNormalPriority:
        return 4.0f;
    case kNormalPriority:
        return 10.0f;
    case kHighPriority:
        return 50.0f;
    default:
        return 4.0f;
    }
}

void BackgroundLoader::UpdatePreloading()
{
    if (AnyMustCompleteNextFrame())
    {
        WaitForAllOperations();
        return;
    }
    // Each call gets what is left after the time the earlier ones took. For example, at normal
    // priority 10 ms are available; if an integration takes 3 ms, the next call gets 7 ms. The
    // loop stops at the first call that integrates nothing or once the budget is spent.
    double budget = BudgetForPriority(GetThreadPriority());
    for (;;)
    {
        auto start = std::chrono::steady_clock::now();
        bool integrated = IntegrateOneOperation(kIntegrateDefault, float(budget));
        budget -= MillisecondsSince(start);
        if (!integrated || budget <= 0.0)
            break;
    }
}

void BackgroundLoader::WaitForAllOperations()
{
    // The loading thread runs at high priority while the main thread blocks, and its previous
    // priority is restored afterwards; without kDontStartThread, the thread is started if needed.
    int32_t previous = GetThreadPriority();
    SetThreadPriority(kHighPriority);
    while (IsLoading())
    {
        // Forced with an unbounded budget, so neither activation flags nor time limits hold it
        // back; when nothing is ready, the main thread sleeps briefly and polls again.
        if (!IntegrateOneOperation(kForceIntegration, std::numeric_limits<float>::infinity()))
            Thread::Sleep(0.0005);
    }
    SetThreadPriority(previous);
}

bool BackgroundLoader::IsLoading()
{
    MutexLock lock(m_QueueMutex);
    return !m_Waiting.empty() || !m_Integrating.empty();
}

size_t BackgroundLoader::GetWaitingCount()
{
    MutexLock lock(m_QueueMutex);
    return m_Waiting.size();
}

size_t BackgroundLoader::GetIntegrationCount()
{
    MutexLock lock(m_QueueMutex);
    return m_Integrating.size();
}

void BackgroundLoader::SetThreadPriority(int32_t priority)
{
    m_Priority.store(priority, std::memory_order_relaxed);
    m_Thread.SetPriority(priority);
}

void BackgroundLoader::StopLoaderThread()
{
    if (m_ThreadStarted)
    {
        m_Stop.store(true);
        m_WorkAvailable->Signal();
        if (!m_Abort.load())
        {
            // The caller is the main thread, which is the one that integrates: waiting idly for the list to
            // empty would never end while an operation sits in it, so the list is integrated here.
            while (GetIntegrationCount() != 0)
                if (!IntegrateOneOperation(kForceIntegration | kDontStartThread,
                                           std::numeric_limits<float>::infinity()))
                    Thread::Sleep(0.0005);
        }
        else
        {
            // A thread that waits for the integration of an operation would never wake up otherwise.
            m_Integrated.Signal();
        }
        m_Thread.WaitForExit(true);
        m_ThreadStarted = false;
        // Drains leftover posts, such as the abort signal when the thread wasn't waiting, so a
        // later thread doesn't pass its wait early.
        while (m_Integrated.TryWait())
        {
        }
    }
    // Runs whether or not a thread was started: the fresh semaphore drops the signals of
    // operations still waiting, which are then cancelled and released.
    m_WorkAvailable = std::make_unique<Semaphore>();
    CancelAll(m_Waiting);
    m_Stop.store(false);
}

void BackgroundLoader::AbortAllLoading()
{
    if (PersistenceRegistry* registry = GetPersistenceRegistryPtr())
        registry->SetAbortLoading(true);
    m_Abort.store(true);
    StopLoaderThread();
}

BackgroundLoader& GetBackgroundLoader()
{
    if (!gLoader)
        gLoader = new BackgroundLoader();
    return *gLoader;
}

BackgroundLoader* GetBackgroundLoaderPtr()
{
    return gLoader;
}

void DestroyBackgroundLoader()
{
    BackgroundLoader* loader = gLoader;
    // The global is cleared before deletion, so GetBackgroundLoaderPtr returns null while the
    // destructor runs.
    gLoader = nullptr;
    delete loader;
}
