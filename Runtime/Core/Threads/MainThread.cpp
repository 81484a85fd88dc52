/*
 * Records which thread is main; the flag, not the stored handle, tells whether any thread has been
 * recorded yet.
 */
#include "Core/Threads/MainThread.h"
#include <atomic>
#include <pthread.h>

namespace
{
std::atomic<pthread_t> gMainThread{};
std::atomic<bool> gMainThreadSet{false};
} // namespace

void SetMainThread()
{
    gMainThread.store(pthread_self());
    gMainThreadSet.store(true);
}

bool CurrentThreadIsMainThread()
{
    if (!gMainThreadSet.load())
    {
        bool expected = false;
        // The compare-and-swap lets only one first caller claim the role.
        if (gMainThreadSet.compare_exchange_strong(expected, true))
            gMainThread.store(pthread_self());
    }
    return pthread_equal(gMainThread.load(), pthread_self()) != 0;
}
