/*
 * Engine threads on pthreads. Run resets the flags and starts RunThreadWrapper, which names the
 * thread, sets up per-thread memory state, runs the entry function and clears m_Running before
 * cleanup. Owners stop a thread with SignalQuit, which the entry function polls, and then
 * WaitForExit, which joins and clears the handle. Priority is kept in m_Priority and applied once
 * a handle exists.
 */
#include "Core/Threads/Thread.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/MainThread.h"
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sched.h>

Thread::Thread()
{
    SetName("Thread");
}

Thread::~Thread()
{
    // Skipped on the thread itself, where a join would wait for itself.
    if (m_Thread.load() != 0 && !IsCurrentThread())
        WaitForExit(true);
}

void Thread::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    strncpy(m_Name, name, sizeof(m_Name) - 1);
    m_Name[sizeof(m_Name) - 1] = '\0';
}

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    // Stored here as well as in Run, so the new thread already knows its handle before
    // pthread_create returns.
    thread->m_Thread.store(pthread_self());
    // Names passed to pthread_setname_np are limited to 16 bytes including the terminator, so
    // longer names keep their first 15 characters.
    char shortName[16];
    strncpy(shortName, thread->m_Name, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);

    MemoryManagerThreadInitialize(0);
    void* result = thread->m_EntryFunction(thread->m_UserData);
    thread->m_Result = result;
    // Nothing touches the Thread object after this: its owner may destroy it once joined.
    thread->m_Running.store(false);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    MemoryManagerThreadCleanup();
    return result;
}

void Thread::Run(EntryFunction entryFunction, void* userData, uint32_t stackSize, uint64_t processorMask)
{
    m_EntryFunction = entryFunction;
    m_UserData = userData;
    m_ProcessorMask = processorMask;
    m_Result = nullptr;
    m_Running.store(true);
    m_QuitSignaled.store(false);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t handle = 0;
    int error = pthread_create(&handle, &attributes, &RunThreadWrapper, this);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        ErrorString("Failed to create thread '%s' (%s)", m_Name, strerror(error));
        m_Running.store(false);
        return;
    }
    m_Thread.store(handle);
    // Applying a priority needs the handle, so a non-normal priority set before Run takes effect
    // here.
    if (m_Priority != kNormalPriority)
        ApplyPriority();
}

void Thread::SignalQuit()
{
    m_QuitSignaled.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    pthread_t handle = m_Thread.load();
    if (handle == 0)
        return;
    if (m_Running.load() && signalQuit)
        SignalQuit();
    int error = 0;
    if (pthread_equal(handle, pthread_self()))
    {
        ErrorString("***Thread '%s' tried to join itself!***", m_Name);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer retires the thread on any join attempt, even this failing one, and then aborts
        // at the real join later; report what the platform answers to a self-join instead of asking it.
        error = EDEADLK;
#else
        error = pthread_join(handle, nullptr);
#endif
    }
    else
    {
        error = pthread_join(handle, nullptr);
    }
    // The handle is cleared only on success, so after a failed join the destructor tries again.
    if (error != 0)
        ErrorString("Error joining threads: %d", error);
    else
        m_Thread.store(0);
    m_Running.store(false);
}

void Thread::SetPriority(int32_t priority)
{
    m_Priority = priority;
    if (m_Thread.load() != 0 && m_Running.load())
        ApplyPriority();
}

void Thread::ApplyPriority()
{
    pthread_t handle = m_Thread.load();
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(handle, &policy, &parameters) != 0)
        return;
    // Example: for a policy range of 1..99, high gives 99, normal 0, below normal 1 / 2 = 0 and
    // low 1; a range of 0..0 maps every priority to 0.
    int value = MapThreadPriority(m_Priority, sched_get_priority_min(policy), sched_get_priority_max(policy));
    if (value == parameters.sched_priority)
        return;
    parameters.sched_priority = value;
    pthread_setschedparam(handle, policy, &parameters);
}

bool Thread::IsCurrentThread() const
{
    pthread_t handle = m_Thread.load();
    return handle != 0 && pthread_equal(handle, pthread_self());
}

bool Thread::CurrentThreadIsMainThread()
{
    return ::CurrentThreadIsMainThread();
}

void Thread::Sleep(double seconds)
{
    // Written as !(seconds > 0) so that zero, negative values and NaN all just yield.
    if (!(seconds > 0.0))
    {
        sched_yield();
        return;
    }
    double whole = std::floor(seconds);
    timespec request;
    request.tv_sec = time_t(whole);
    // Example: 1.2345678 s gives tv_sec 1 and tv_nsec 234567000, with the fraction cut to whole
    // microseconds.
    request.tv_nsec = long(std::floor((seconds - whole) * 1000000.0)) * 1000;
    timespec remaining;
    // An interrupted nanosleep reports the time left, so only the remainder is slept.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}
