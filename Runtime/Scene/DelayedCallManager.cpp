/*
 * Keeps delayed callbacks in a multimap keyed by due time. CallDelayed computes the due time from
 * a clock chosen by the mode bits and stores the object's instance ID rather than the pointer.
 * RunDelayedCalls walks the due entries with the member cursor, so Erase, which cancellation uses
 * from inside a callback, can step the cursor past a removed entry. A clean-up runs when a
 * one-shot entry finishes, when its object is gone, when it is cancelled or when the manager is
 * destroyed; a repeating entry's clean-up runs only in the last three cases.
 */
#include "Scene/DelayedCallManager.h"
#include "Core/Object/ObjectStore.h"
#include <algorithm>

DelayedCallManager& GetDelayedCallManager()
{
    static DelayedCallManager manager;
    return manager;
}

DelayedCallManager::~DelayedCallManager()
{
    for (auto& [time, entry] : m_Queue)
        if (entry.cleanup)
            entry.cleanup(entry.userData);
}

DelayedCallManager::Queue::iterator DelayedCallManager::Insert(const Entry& entry)
{
    // A multimap inserts after the elements with an equal key.
    return m_Queue.insert({entry.dueTime, entry});
}

// Advancing the cursor first keeps RunDelayedCalls from resuming at an erased node when a callback
// cancels the entry next in line.
void DelayedCallManager::Erase(Queue::iterator it)
{
    if (it == m_Cursor)
        ++m_Cursor;
    m_Queue.erase(it);
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, Object* object, float delaySeconds,
                                     void* userData, float repeatRate, DelayedCleanup cleanup, uint32_t mode)
{
    const double fixed = m_Clocks.fixedTime ? m_Clocks.fixedTime() : 0.0;
    const double frame = m_Clocks.frameTime ? m_Clocks.frameTime() : 0.0;
    double base;
    // With both the frame and fixed-step bits set, the earlier clock is taken: a fixed time of
    // 1.98, a frame time of 2.0 and a 0.5 s delay give a due time of 2.48.
    if (mode & kRunInFrame)
        base = (mode & kRunInFixedStep) ? std::min(fixed, frame) : frame;
    else if (mode & kRunInFixedStep)
        base = fixed;
    else
        base = m_Clocks.activeTime ? m_Clocks.activeTime() : 0.0;
    Entry e;
    e.dueTime = base + double(delaySeconds);
    const int32_t frameCount = m_Clocks.frameCount ? m_Clocks.frameCount() : 0;
    e.earliestFrame = (mode & kNotBeforeNextFrame) ? frameCount + 1 : -1;
    e.repeatRate = repeatRate;
    e.repeat = repeatRate != 0.0f;
    e.userData = userData;
    e.callback = callback;
    e.cleanup = cleanup;
    e.objectID = object ? object->GetInstanceID() : 0;
    e.mode = mode;
    // Stamped with the current run counter, which RunDelayedCalls has already raised if a callback
    // schedules this call, so a call added during a run waits for a later run even at zero delay.
    e.creationCounter = m_UpdateCounter;
    Insert(e);
}

void DelayedCallManager::RunDelayedCalls(uint32_t modeMask)
{
    if (m_Running)
        return; // a callback that runs the queue again would walk it twice
    m_Running = true;
    const double t = m_Clocks.activeTime ? m_Clocks.activeTime() : 0.0;
    const int32_t f = m_Clocks.frameCount ? m_Clocks.frameCount() : 0;
    ++m_UpdateCounter;
    m_Cursor = m_Queue.begin();
    while (m_Cursor != m_Queue.end() && m_Cursor->first <= t)
    {
        Queue::iterator it = m_Cursor;
        ++m_Cursor;
        Entry& e = it->second;
        // Skipped entries stay queued: those outside the mask, those added during this run and
        // those held back until a later frame.
        if ((e.mode & modeMask) == 0 || e.creationCounter == m_UpdateCounter || f < e.earliestFrame)
            continue;
        Object* object = FindObjectByInstanceID(e.objectID);
        if (!object)
        {
            // Copied before erasing because the erase destroys the entry that the reference points
            // to.
            Entry gone = e;
            m_Queue.erase(it);
            if (gone.cleanup)
                gone.cleanup(gone.userData);
            continue;
        }
        if (e.repeat)
        {
            // Example: with a rate of 2 s, an entry due at 5 with an active time of 10 is
            // reinserted at 7 and picked up again by the cursor, then at 9, and stops at 11, so it
            // runs three times in one run. The copy keeps its old creation stamp, so the
            // reinserted entry is not skipped.
            Entry again = e;
            again.dueTime += double(again.repeatRate);
            if (again.mode & kNotBeforeNextFrame)
                again.earliestFrame = f + 1;
            m_Queue.erase(it);
            Queue::iterator inserted = Insert(again);
            // Catch-up: a re-inserted entry that is still due runs again in this run.
            if (inserted->first <= t && (m_Cursor == m_Queue.end() || inserted->first < m_Cursor->first))
                m_Cursor = inserted;
            again.callback(object, again.userData);
        }
        else
        {
            Entry done = e;
            m_Queue.erase(it);
            done.callback(object, done.userData);
            if (done.cleanup)
                done.cleanup(done.userData);
        }
    }
    m_Cursor = m_Queue.end();
    m_Running = false;
}

void DelayedCallManager::CancelDelayedCalls(int32_t objectID, DelayedCallback callback,
                                            bool (*predicate)(void*, void*), void* argument)
{
    // Saves next before calling Erase, and runs the clean-up only after the entry is out of the
    // queue.
    for (Queue::iterator it = m_Queue.begin(); it != m_Queue.end();)
    {
        Entry& e = it->second;
        if (e.objectID == objectID && (!callback || e.callback == callback) &&
            (!predicate || predicate(e.userData, argument)))
        {
            Entry removed = e;
            Queue::iterator next = std::next(it);
            Erase(it);
            it = next;
            if (removed.cleanup)
                removed.cleanup(removed.userData);
        }
        else
            ++it;
    }
}

bool DelayedCallManager::HasDelayedCall(int32_t objectID, DelayedCallback callback,
                                        bool (*predicate)(void*, void*), void* argument) const
{
    for (const auto& [time, e] : m_Queue)
        if (e.objectID == objectID && (!callback || e.callback == callback) &&
            (!predicate || predicate(e.userData, argument)))
            return true;
    return false;
}

// A null callbackA cancels every callback of the object, because CancelDelayedCalls treats a null
// callback as all callbacks.
void DelayedCallManager::CancelAllCalls(int32_t objectID, DelayedCallback callbackA,
                                        DelayedCallback callbackB)
{
    CancelDelayedCalls(objectID, callbackA);
    if (callbackB)
        CancelDelayedCalls(objectID, callbackB);
}
