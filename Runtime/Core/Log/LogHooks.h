#pragma once
// The three single hook slots of the log. Setting a slot replaces the previous hook; null empties it.
// The script runtime fills them at start-up (stack traces before, the script console after).
#include <cstdarg>
#include <cstdint>
#include <string>

// Print hook: sees every text before it reaches the log sink, with the printer channel, the printf format
// and its arguments. Returning false swallows the text. The hook may consume `args` (it receives its own
// copy).
typedef bool (*LogPrintHook)(int32_t channel, const char* format, va_list args);

// What the pre-log hook hands back. `file` and `line` start as the caller's values; the hook may rewrite
// them (for example to the script line that raised the message).
struct LogPreHookResult
{
    std::string listenerStackTrace; // given to the listeners and the post-log hook
    std::string printedStackTrace;  // appended to the printed message
    std::string file;
    int32_t line = 0;
};
typedef void (*LogPreHook)(const char* message, const char* file, uint32_t mode, LogPreHookResult& result);

// Post-log hook: runs after printing with the message plus the listeners' stack trace, and the remaining
// fields of the message unchanged (identifier and target are passed through uninterpreted).
typedef void (*LogPostHook)(const char* text, int32_t errorNumber, const char* file, int32_t line,
                            uint32_t mode, int32_t instanceID, int32_t identifier, int32_t target);

void SetLogPrintHook(LogPrintHook hook);
void SetPreLogHook(LogPreHook hook);
void SetPostLogHook(LogPostHook hook);

LogPrintHook GetLogPrintHook();
LogPreHook GetPreLogHook();
LogPostHook GetPostLogHook();
