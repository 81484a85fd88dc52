/*
 * Keeps a packed array of up to kMaxCallback FILE pointers that receive the bare message text.
 * Adding and removing take a mutex; printing takes no lock and loads the count with acquire,
 * pairing with the writers' release of the count. Removal shifts later entries down so the live
 * entries stay at the front.
 */
#include "Core/Log/LogCleanedSink.h"
#include "Core/Log/Log.h"
#include "Core/Utility/CallbackArray.h"
#include <atomic>
#include <cstdarg>
#include <mutex>

namespace
{
// Same discipline as CallbackArray: writers lock, printing reads slots atomically without a lock.
std::atomic<FILE*> gCleanedFiles[kMaxCallback] = {};
std::atomic<size_t> gCleanedFileCount{0};
std::mutex gCleanedFilesWriteMutex;
} // namespace

bool AddCleanedLogFile(FILE* file)
{
    if (file == nullptr)
        return false;
    bool added = false;
    {
        std::lock_guard<std::mutex> guard(gCleanedFilesWriteMutex);
        size_t count = gCleanedFileCount.load(std::memory_order_relaxed);
        // When full, the file is not added; the error is logged only once the guard's scope has
        // ended.
        if (count < kMaxCallback)
        {
            gCleanedFiles[count].store(file, std::memory_order_relaxed);
            // The slot is stored before the count is released, so a printer that sees the new
            // count also sees the file.
            gCleanedFileCount.store(count + 1, std::memory_order_release);
            added = true;
        }
    }
    if (!added)
        ErrorString("Callback registration failed. Increase kMaxCallback.");
    return added;
}

void RemoveCleanedLogFile(FILE* file)
{
    std::lock_guard<std::mutex> guard(gCleanedFilesWriteMutex);
    size_t count = gCleanedFileCount.load(std::memory_order_relaxed);
    // Only the first matching entry is removed, so a file added twice stays listed once; an
    // unknown file changes nothing.
    for (size_t i = 0; i < count; ++i)
    {
        if (gCleanedFiles[i].load(std::memory_order_relaxed) != file)
            continue;
        for (size_t j = i + 1; j < count; ++j)
            gCleanedFiles[j - 1].store(gCleanedFiles[j].load(std::memory_order_relaxed),
                                       std::memory_order_relaxed);
        gCleanedFileCount.store(count - 1, std::memory_order_release);
        gCleanedFiles[count - 1].store(nullptr, std::memory_order_relaxed);
        return;
    }
}

void PrintToCleanedLogFiles(const char* format, ...)
{
    size_t count = gCleanedFileCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
    {
        FILE* file = gCleanedFiles[i].load(std::memory_order_relaxed);
        // A printer that loaded the count before a concurrent removal may find the last slot
        // already cleared; this check skips it.
        if (file == nullptr)
            continue;
        // va_start is repeated for each file because vfprintf consumes the list.
        va_list args;
        va_start(args, format);
        flockfile(file);
        vfprintf(file, format, args);
        fflush(file);
        funlockfile(file);
        va_end(args);
    }
}
