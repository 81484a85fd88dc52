/*
 * Holds the three log hooks as atomics, so any thread can set or read a hook without a lock;
 * release stores pair with acquire loads so a reader sees the hook as it was published.
 */
#include "Core/Log/LogHooks.h"
#include <atomic>

namespace
{
std::atomic<LogPrintHook> gPrintHook{nullptr};
std::atomic<LogPreHook> gPreLogHook{nullptr};
std::atomic<LogPostHook> gPostLogHook{nullptr};
} // namespace

void SetLogPrintHook(LogPrintHook hook)
{
    gPrintHook.store(hook, std::memory_order_release);
}
void SetPreLogHook(LogPreHook hook)
{
    gPreLogHook.store(hook, std::memory_order_release);
}
void SetPostLogHook(LogPostHook hook)
{
    gPostLogHook.store(hook, std::memory_order_release);
}

LogPrintHook GetLogPrintHook()
{
    return gPrintHook.load(std::memory_order_acquire);
}
LogPreHook GetPreLogHook()
{
    return gPreLogHook.load(std::memory_order_acquire);
}
LogPostHook GetPostLogHook()
{
    return gPostLogHook.load(std::memory_order_acquire);
}
