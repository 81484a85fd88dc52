#pragma once
// Unnamed POSIX counting semaphore with an initial count of 0. Failures are logged with the verb of the
// failed operation; a wait interrupted by a signal is retried, any other failed wait returns as if woken.
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    void WaitForSignal();
    // Non-blocking wait: true when the count was above 0 and has been taken.
    bool TryWait();

private:
    sem_t m_Semaphore;
    bool m_Valid = false;
};
