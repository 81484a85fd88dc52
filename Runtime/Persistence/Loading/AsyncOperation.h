#pragma once
// One load request: a background part run on the loading thread (Perform) and a main-thread part
// (IntegrateMainThread). Shared by the loader's queue, the script wrapper and whoever else holds it, so it
// is reference counted: it starts at 1 (the creator's reference) and deletes itself when the count reaches 0.
// `state` moves 0 (queued) -> 1 (background part done, on the loading thread) -> 2 (complete, main thread)
// and never back; it is written with full barriers because the main thread polls it.
#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    enum State : int32_t
    {
        kQueued = 0,
        kBackgroundDone = 1,
        kComplete = 2,
    };

    // Called once on the main thread when the operation completes, with the waiting behaviour.
    using CompletionCallback = void (*)(Object& waitingBehaviour, void* callbackData);
    // Releases the callback data; called after the callback, and instead of it when the operation is
    // cancelled. May be null when the data needs no release.
    using ReleaseCallbackData = void (*)(void* callbackData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the operation when this was the last reference.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    virtual bool IsDone() const { return GetState() == kComplete; }
    virtual float GetProgress() const { return m_Progress.load(std::memory_order_relaxed); }
    virtual int32_t GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    // A negative priority logs "Priority can't be set to negative value" and sets 0.
    virtual void SetPriority(int32_t priority);
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // The background part, on the loading thread.
    virtual void Perform() = 0;
    // Time-sliced main-thread work before IntegrateMainThread; false asks again on a later call.
    virtual bool CanIntegrate(float budgetMilliseconds) { return true; }
    virtual void IntegrateMainThread() = 0;
    virtual bool MustCompleteNextFrame() const { return false; }
    // False makes the loading thread wait until the main thread has integrated this operation.
    virtual bool LoaderMayContinue() const { return true; }

    int32_t GetState() const { return m_State.load(std::memory_order_seq_cst); }
    // Sets the state after a full memory barrier.
    void SetState(int32_t state);

    // Replaces the callback (releasing the data of a previous one).
    void SetCompletionCallback(CompletionCallback callback, void* callbackData, ReleaseCallbackData release,
                               int32_t waitingBehaviourInstanceID);
    bool HasCompletionCallback() const { return m_Callback != nullptr; }
    // Main thread: calls the callback with the waiting behaviour when it still exists (loading it on
    // demand), then releases the data and clears the callback.
    void InvokeCompletionCallback();
    // Releases the callback data without calling the callback.
    void CancelCompletionCallback();

protected:
    virtual ~AsyncOperation();
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    std::atomic<float>& ProgressOutput() { return m_Progress; }

private:
    void ClearCallback();

    std::atomic<int32_t> m_ReferenceCount{1};
    std::atomic<int32_t> m_State{kQueued};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
    CompletionCallback m_Callback = nullptr;
    void* m_CallbackData = nullptr;
    ReleaseCallbackData m_ReleaseCallbackData = nullptr;
    int32_t m_WaitingBehaviour = 0;
};
