#pragma once
// Calls due at a later time of the frame loop, in due-time order (first come, first served among equal
// times). The frame loop runs the queue with a mode mask; each entry names the runs it may happen in.
#include <cstdint>
#include <iterator>
#include <map>

class Object;

enum DelayedCallMode : uint32_t
{
    kRunInFixedStep = 1,
    kRunInFrame = 2,
    kRunAtFrameStart = 4,
    kNotBeforeNextFrame = 8,
    kRunAfterSceneLoad = 16,
    kRunAtEndOfFrame = 32,
    kRunNeverByFrameLoop = 64,
};

using DelayedCallback = void (*)(Object* object, void* userData);
using DelayedCleanup = void (*)(void* userData);

// The clocks the queue reads; the player's time manager fills them. Unset clocks read 0.
struct DelayedCallClocks
{
    double (*fixedTime)() = nullptr;
    double (*frameTime)() = nullptr;
    double (*activeTime)() = nullptr;
    int32_t (*frameCount)() = nullptr;
};

class DelayedCallManager
{
public:
    struct Entry
    {
        double dueTime = 0;
        int32_t earliestFrame = -1;
        float repeatRate = 0;
        bool repeat = false;
        void* userData = nullptr;
        DelayedCallback callback = nullptr;
        DelayedCleanup cleanup = nullptr;
        int32_t objectID = 0;
        uint32_t mode = 0;
        int32_t creationCounter = 0;
    };
    using Queue = std::multimap<double, Entry>;

    DelayedCallManager() = default;
    DelayedCallManager(const DelayedCallManager&) = delete;
    DelayedCallManager& operator=(const DelayedCallManager&) = delete;
    ~DelayedCallManager(); // runs the clean-ups of the entries left

    DelayedCallClocks& GetClocks() { return m_Clocks; }

    void CallDelayed(DelayedCallback callback, Object* object, float delaySeconds, void* userData,
                     float repeatRate, DelayedCleanup cleanup, uint32_t mode);
    void RunDelayedCalls(uint32_t modeMask);
    // Removes the object's entries with the callback (all callbacks when null) for which the predicate holds
    // (always without one), running their clean-ups.
    void CancelDelayedCalls(int32_t objectID, DelayedCallback callback,
                            bool (*predicate)(void* userData, void* argument) = nullptr,
                            void* argument = nullptr);
    bool HasDelayedCall(int32_t objectID, DelayedCallback callback,
                        bool (*predicate)(void* userData, void* argument) = nullptr,
                        void* argument = nullptr) const;
    void CancelAllCalls(int32_t objectID, DelayedCallback callbackA, DelayedCallback callbackB);
    size_t GetEntryCount() const { return m_Queue.size(); }

private:
    Queue::iterator Insert(const Entry& entry);
    void Erase(Queue::iterator it);

    Queue m_Queue;
    Queue::iterator m_Cursor = m_Queue.end();
    bool m_Running = false;
    int32_t m_UpdateCounter = 0;
    DelayedCallClocks m_Clocks;
};

// The engine's queue.
DelayedCallManager& GetDelayedCallManager();
