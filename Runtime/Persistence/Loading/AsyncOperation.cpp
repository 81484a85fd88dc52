/*
 * Implements the reference count, priority, state publication and completion callback of a load
 * operation. SetCompletionCallback stores the callback fields together, and ClearCallback clears
 * them together; both invoking and cancelling end in ClearCallback, so each stored release
 * function runs at most once.
 */
#include "Persistence/Loading/AsyncOperation.h"
#include "Core/Log/Log.h"
#include "Core/Object/ObjectStore.h"
#include "Persistence/Loading/LoadingMessages.h"

AsyncOperation::~AsyncOperation()
{
    // An operation that never completed still owns its callback data.
    CancelCompletionCallback();
}

void AsyncOperation::Release()
{
    // acq_rel makes the thread that drops the count to zero see every other holder's writes before
    // it deletes the object.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::SetPriority(int32_t priority)
{
    // A negative priority is logged and clamped to 0 rather than stored.
    if (priority < 0)
    {
        ErrorString("%s", LoadingMessages::kNegativePriority);
        priority = 0;
    }
    m_Priority.store(priority, std::memory_order_relaxed);
}

void AsyncOperation::SetState(int32_t state)
{
    // The fence makes results written before the state change visible to a main thread that polls
    // the state.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_State.store(state, std::memory_order_seq_cst);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, void* callbackData,
                                           ReleaseCallbackData release, int32_t waitingBehaviourInstanceID)
{
    CancelCompletionCallback();
    m_Callback = callback;
    m_CallbackData = callbackData;
    m_ReleaseCallbackData = release;
    m_WaitingBehaviour = waitingBehaviourInstanceID;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    CompletionCallback callback = m_Callback;
    void* data = m_CallbackData;
    // When the waiting behaviour no longer exists, the callback is skipped, but ClearCallback
    // still releases the data.
    if (Object* behaviour = FindObjectByInstanceID(m_WaitingBehaviour))
        callback(*behaviour, data);
    ClearCallback();
}

void AsyncOperation::CancelCompletionCallback()
{
    ClearCallback();
}

void AsyncOperation::ClearCallback()
{
    // The fields are cleared before the release runs, so a release that drops the last reference to this
    // operation finds nothing left to release.
    void* data = m_CallbackData;
    ReleaseCallbackData release = m_ReleaseCallbackData;
    // The release runs when a callback or data was set, and only if a release function exists.
    bool had = m_Callback != nullptr || data != nullptr;
    m_Callback = nullptr;
    m_CallbackData = nullptr;
    m_ReleaseCallbackData = nullptr;
    m_WaitingBehaviour = 0;
    if (had && release)
        release(data);
}
