#include "Core/Log/LogPrinter.h"
#include "Core/Log/Log.h"
#include "Core/Log/LogHooks.h"
#include "Core/Log/LogSink.h"
#include <cstdio>

void LogPrintChannelV(int32_t channel, const char* format, va_list args)
{
    if (LogPrintHook hook = GetLogPrintHook())
    {
        va_list hookArgs;
        va_copy(hookArgs, args);
        bool keep = hook(channel, format, hookArgs);
        va_end(hookArgs);
        if (!keep)
            return;
    }

    FILE* sink = LogSinkForPrinting();
    if (sink == nullptr)
        return;
    // The C library locks the stream per call; lock it across write and flush so that text from
    // another thread cannot land between the two.
    flockfile(sink);
    vfprintf(sink, format, args);
    fflush(sink);
    funlockfile(sink);
}

void LogPrintChannel(int32_t channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintChannelV(channel, format, args);
    va_end(args);
}

void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintChannelV(kLogChannelConsole, format, args);
    va_end(args);
}
