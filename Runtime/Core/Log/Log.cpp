#include "Core/Log/Log.h"
#include "Core/Log/LogClassification.h"
#include "Core/Log/LogCleanedSink.h"
#include "Core/Log/LogHooks.h"
#include "Core/Log/LogPrinter.h"
#include "Core/Threads/MainThread.h"
#include "Core/Utility/CallbackArray.h"
#include <cstring>

namespace
{
CallbackArray<void(const char*, const char*, LogType, bool)> gLogListeners;

// Set while the thread is inside LogMessageEntry; a message logged meanwhile on the same thread (from a
// hook, a listener, or the printer) is dropped, so logging never recurses.
thread_local bool tInsideLogEntry = false;

class LogEntryMark
{
public:
    LogEntryMark() { tInsideLogEntry = true; }
    ~LogEntryMark() { tInsideLogEntry = false; }
    LogEntryMark(const LogEntryMark&) = delete;
    LogEntryMark& operator=(const LogEntryMark&) = delete;
};

std::string AppendStackTrace(const char* message, const std::string& stackTrace)
{
    std::string text = message;
    if (!stackTrace.empty())
    {
        text += '\n';
        text += stackTrace;
    }
    return text;
}

void PrintMessage(LogChannel channel, const std::string& text, int32_t errorNumber, const char* file,
                  int32_t line)
{
    // A leading newline counts too: the file and line then go on a line of their own.
    bool multiLine = std::strchr(text.c_str(), '\n') != nullptr;
    if (errorNumber != 0)
    {
        if (multiLine)
            LogPrintChannel(channel, "%s \n(Error: %i Filename: %s Line: %i)\n\n", text.c_str(), errorNumber,
                            file, line);
        else
            LogPrintChannel(channel, "%s (Error: %i Filename: %s Line: %i)\n", text.c_str(), errorNumber,
                            file, line);
    }
    else
    {
        if (multiLine)
            LogPrintChannel(channel, "%s \n(Filename: %s Line: %i)\n\n", text.c_str(), file, line);
        else
            LogPrintChannel(channel, "%s (Filename: %s Line: %i)\n", text.c_str(), file, line);
    }
}
} // namespace

bool RegisterLogListener(LogListener listener)
{
    return gLogListeners.Register(listener);
}

void UnregisterLogListener(LogListener listener)
{
    gLogListeners.Unregister(listener);
}

void LogMessageEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
                     int32_t instanceID, int32_t identifier, int32_t target)
{
    // The re-entry test comes before the pre-log hook, so a hook that logs cannot recurse either.
    if (tInsideLogEntry)
        return;
    LogEntryMark mark;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    LogPreHookResult preHook;
    preHook.file = file;
    preHook.line = line;
    if (LogPreHook hook = GetPreLogHook())
        hook(message, file, mode, preHook);

    gLogListeners.Invoke(message, preHook.listenerStackTrace.c_str(), LogTypeForMode(mode),
                         CurrentThreadIsMainThread());

    std::string printedText = AppendStackTrace(message, preHook.printedStackTrace);
    std::string postHookText = AppendStackTrace(message, preHook.listenerStackTrace);

    if (errorNumber != 0)
        PrintToCleanedLogFiles("%s (Error: %d)\n\n", message, errorNumber);
    else
        PrintToCleanedLogFiles("%s\n\n", message);

    PrintMessage(LogChannelForMode(mode), printedText, errorNumber, preHook.file.c_str(), preHook.line);

    if (LogPostHook hook = GetPostLogHook())
        hook(postHookText.c_str(), errorNumber, preHook.file.c_str(), preHook.line, mode, instanceID,
             identifier, target);
}
