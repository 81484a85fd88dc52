/*
 * Wraps a process-private POSIX semaphore and logs each failure instead of returning it.
 */
#include "Core/Threads/Semaphore.h"
#include "Core/Log/Log.h"
#include <cerrno>
#include <cstring>

namespace
{
void ReportSemaphoreError(const char* verb, int error)
{
    ErrorString("Failed to %s a semaphore (%s)\n", verb, strerror(error));
}
} // namespace

Semaphore::Semaphore()
{
    // A pshared argument of 0 keeps the semaphore private to this process; on failure m_Valid
    // stays false, so the destructor skips sem_destroy.
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        ReportSemaphoreError("open", errno);
    else
        m_Valid = true;
}

Semaphore::~Semaphore()
{
    if (m_Valid && sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreError("destroy", errno);
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreError("post to", errno);
}

void Semaphore::WaitForSignal()
{
    for (;;)
    {
        if (sem_wait(&m_Semaphore) == 0)
            return;
        // A signal interrupting the wait is not a wake-up, so it waits again.
        if (errno == EINTR)
            continue;
        ReportSemaphoreError("wait on", errno);
        return;
    }
}

bool Semaphore::TryWait()
{
    for (;;)
    {
        if (sem_trywait(&m_Semaphore) == 0)
            return true;
        // A count of 0 and any error other than EINTR both answer false.
        if (errno != EINTR)
            return false;
    }
}
