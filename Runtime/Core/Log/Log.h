#pragma once
// The one way the engine reports a message: LogMessageEntry classifies it, tells the listeners and prints it
// with its source file and line. ConsolePrint prints plain progress lines without classification.
//
// Related headers: LogHooks.h (print, pre-log and post-log hook slots), LogSink.h (where printed text goes:
// OpenLogFile, CloseLogRedirect, the lazy player log), LogCleanedSink.h (bare message texts only).
#include "Core/Log/LogMode.h"
#include <cstdarg>
#include <string>

void LogMessageEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
                     int32_t instanceID, int32_t identifier, int32_t target);

// Plain printf-style print on the console channel; no classification, no listeners.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a std::string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);

// A log listener receives every message that passes the entry point: the message text, the stack-trace text
// (empty when there is none), the classification and whether it runs on the main thread. Listeners run on
// the thread that logged; a message they log themselves on that thread is dropped.
typedef void (*LogListener)(const char* message, const char* stackTrace, LogType type, bool isMainThread);

// At most kMaxCallback (64) listeners; one more fails with "Callback registration failed. Increase
// kMaxCallback." and is not added. Meant for start-up and shutdown, not for the middle of a frame.
bool RegisterLogListener(LogListener listener);
void UnregisterLogListener(LogListener listener);

// Convenience forms used throughout the engine. The message is a printf format.
#define PLORN_LOG_WITH_MODE(mode, instanceID, ...)                                                           \
    LogMessageEntry(FormatString(__VA_ARGS__).c_str(), 0, __FILE__, __LINE__, (mode), (instanceID), 0, 0)
#define ErrorString(...) PLORN_LOG_WITH_MODE(kLogModeError, 0, __VA_ARGS__)
#define ErrorStringObject(instanceID, ...) PLORN_LOG_WITH_MODE(kLogModeError, (instanceID), __VA_ARGS__)
#define WarningString(...) PLORN_LOG_WITH_MODE(kLogModeScriptingWarning, 0, __VA_ARGS__)
#define WarningStringObject(instanceID, ...)                                                                 \
    PLORN_LOG_WITH_MODE(kLogModeScriptingWarning, (instanceID), __VA_ARGS__)
#define LogString(...) PLORN_LOG_WITH_MODE(kLogModeLog, 0, __VA_ARGS__)
#define AssertString(...) PLORN_LOG_WITH_MODE(kLogModeAssert, 0, __VA_ARGS__)
