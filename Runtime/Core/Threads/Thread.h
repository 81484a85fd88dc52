#pragma once
// An engine thread: a platform thread running an entry function inside the wrapper that sets up and tears
// down the calling thread's memory manager state. Entry functions poll IsQuitSignaled to know when to stop.
#include "Core/Threads/ThreadPriority.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    // Joins the thread when it was started and not joined yet.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread. A stackSize of 0 keeps the platform default. The processor mask is stored only:
    // this platform does not pin threads.
    void Run(EntryFunction entryFunction, void* userData, uint32_t stackSize = 0,
             uint64_t processorMask = ~0ull);
    bool IsRunning() const { return m_Running.load(); }

    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitSignaled.load(); }

    // Joins the thread, first asking it to quit when signalQuit is set and it still runs.
    void WaitForExit(bool signalQuit = true);

    // Stores the priority and applies it at once when the thread runs.
    void SetPriority(int32_t priority);
    int32_t GetPriority() const { return m_Priority; }

    void SetName(const char* name);
    const char* GetName() const { return m_Name; }
    uint64_t GetProcessorMask() const { return m_ProcessorMask; }
    // The entry function's result, valid after WaitForExit.
    void* GetResult() const { return m_Result; }

    bool IsCurrentThread() const;
    static bool CurrentThreadIsMainThread();
    // Sleeps the whole seconds plus the fraction rounded down to whole microseconds; 0 yields.
    static void Sleep(double seconds);

private:
    static void* RunThreadWrapper(void* thread);
    void ApplyPriority();

    std::atomic<pthread_t> m_Thread{0};
    void* m_UserData = nullptr;
    EntryFunction m_EntryFunction = nullptr;
    void* m_Result = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitSignaled{false};
    int32_t m_Priority = kNormalPriority;
    uint64_t m_ProcessorMask = ~0ull;
    char m_Name[64];
};
