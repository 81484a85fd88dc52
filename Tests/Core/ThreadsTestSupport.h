/*
 * A LogRecorder installs its static Hook as the post-log hook when built and removes it when
 * destroyed. The hook appends each message's text and mode to one function-local vector, guarded
 * by one function-local mutex, so messages logged from any thread land in the same store. Take
 * swaps that store out under the lock.
 */
#pragma once
// Helpers shared by the thread and job tests: collecting logged messages through the post-log hook.
#include "Core/Log/LogHooks.h"
#include <mutex>
#include <string>
#include <vector>

namespace ThreadsTest
{
struct LoggedMessage
{
    std::string text;
    uint32_t mode;
};

// Records every message logged while it lives (from any thread).
class LogRecorder
{
public:
    LogRecorder()
    {
        // Messages left by an earlier recorder are dropped before the hook goes in, so each
        // recorder starts empty.
        Messages().clear();
        SetPostLogHook(&Hook);
    }
    // The store and lock are static and shared by every recorder, and destroying any recorder
    // removes the hook for all of them.
    ~LogRecorder() { SetPostLogHook(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<LoggedMessage> Take()
    {
        std::lock_guard<std::mutex> guard(Lock());
        std::vector<LoggedMessage> taken;
        taken.swap(Messages());
        return taken;
    }

    // Contains drains the whole store through Take, so a second call only sees messages logged
    // after the first. A match needs the text as a substring and every bit of mode set in the
    // message's mode.
    bool Contains(const std::string& text, uint32_t mode)
    {
        for (const LoggedMessage& message : Take())
        {
            if (message.text.find(text) != std::string::npos && (message.mode & mode) == mode)
                return true;
        }
        return false;
    }

private:
    static void Hook(const char* text, int32_t, const char*, int32_t, uint32_t mode, int32_t, int32_t,
                     int32_t)
    {
        std::lock_guard<std::mutex> guard(Lock());
        Messages().push_back({text, mode});
    }
    static std::vector<LoggedMessage>& Messages()
    {
        static std::vector<LoggedMessage> messages;
        return messages;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
};
} // namespace ThreadsTest
