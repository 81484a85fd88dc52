#pragma once
// The "AsyncReadManager" thread: raw reads of byte ranges of files, in request order, through a cache of
// open files (files stay open between reads until a close command). Requests come from any thread; the
// command must stay alive until its status is no longer pending.
#include "Core/Threads/Mutex.h"
#include "Core/Threads/Semaphore.h"
#include "Core/Threads/Thread.h"
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AsyncReadCommand
{
    enum Status : int32_t
    {
        kDone = 0,
        kPending = 1,
        kFailed = 2,
    };
    enum Kind : int32_t
    {
        kRead = 0,
        kCloseFile = 1, // closes the cached file of `path`
        kCloseAllFiles = 2,
    };

    std::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    int64_t offset = 0;
    int32_t kind = kRead;
    std::atomic<int32_t> status{kDone};
    Semaphore* waiter = nullptr; // set by WaitFor, under the manager's mutex
};

class AsyncReadManager
{
public:
    AsyncReadManager();
    // Executes what is still queued, ends the thread and closes every cached file.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Sets the status to pending and queues the command.
    void Request(AsyncReadCommand& command);
    // Returns once the command is no longer pending.
    void WaitFor(AsyncReadCommand& command);
    // Issue the close command and wait for it.
    void CloseFile(const std::string& path);
    void CloseAllFiles();

    size_t GetOpenFileCount();

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    int32_t Execute(AsyncReadCommand& command);
    int OpenCached(const std::string& path);
    void CloseCached(const std::string& path);
    void CloseAllCached();

    Thread m_Thread;
    Mutex m_Mutex;
    Semaphore m_WorkAvailable;
    std::vector<AsyncReadCommand*> m_Commands;
    std::atomic<bool> m_Quit{false};
    Mutex m_FilesMutex;
    std::map<std::string, int> m_OpenFiles; // path -> descriptor; the thread's cache
};

// The process-wide manager, created during engine initialisation.
AsyncReadManager& CreateAsyncReadManager();
AsyncReadManager* GetAsyncReadManagerPtr();
void DestroyAsyncReadManager();
