/*
 * Recursive mutex over pthreads, plus a scoped lock that holds it for the lifetime of a block.
 */
#pragma once
#include <pthread.h>

// Recursive POSIX mutex; every engine mutex is recursive.
class Mutex
{
public:
    Mutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // Recursive type: a thread that already holds the lock may lock it again, and the lock is
        // released only after as many Unlock calls.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~Mutex() { pthread_mutex_destroy(&m_Mutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

    // BasicLockable, so std::lock_guard and std::unique_lock work too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    pthread_mutex_t m_Mutex;
};

class MutexLock
{
public:
    // Locks on construction and unlocks on destruction, so every exit from the scope, exceptions
    // included, releases the mutex.
    explicit MutexLock(Mutex& m) : m_Mutex(m) { m_Mutex.Lock(); }
    ~MutexLock() { m_Mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_Mutex;
};
