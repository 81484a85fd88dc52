/*
 * Runs file reads and file closes on one background thread. Callers queue a command with Request,
 * which marks it pending and signals the thread, and may block in WaitFor until the thread
 * publishes the final status. Each time it wakes, the thread takes the whole queue and executes
 * the commands in order. Open descriptors are cached by path under their own mutex and stay open
 * until a close command or destruction. One process-wide instance is created, fetched and
 * destroyed through the free functions.
 */
#include "Persistence/Loading/AsyncReadManager.h"
#include "Persistence/Loading/LoadingMessages.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
AsyncReadManager* gAsyncReadManager = nullptr;
} // namespace

AsyncReadManager::AsyncReadManager()
{
    m_Thread.SetName(LoadingMessages::kAsyncReadThreadName);
    // The thread starts inside the constructor and receives this, so the members must already be
    // constructed.
    m_Thread.Run(&ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    // Quit is set before the signal, so the woken loop sees it once it has drained the queue.
    m_Quit.store(true);
    m_WorkAvailable.Signal();
    m_Thread.WaitForExit(true);
    // Descriptors are closed only after the thread has exited, so no read can use a closed one.
    CloseAllCached();
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    // The status is set before queuing, so a WaitFor right after Request sees the command as
    // pending.
    command.status.store(AsyncReadCommand::kPending);
    {
        MutexLock lock(m_Mutex);
        command.waiter = nullptr;
        m_Commands.push_back(&command);
    }
    m_WorkAvailable.Signal();
}

void AsyncReadManager::WaitFor(AsyncReadCommand& command)
{
    // Fast path when the command has already finished.
    if (command.status.load() != AsyncReadCommand::kPending)
        return;
    Semaphore woken;
    {
        MutexLock lock(m_Mutex);
        // Checked again under the lock the thread uses to publish the status; otherwise the thread
        // could finish between the check and the waiter assignment, and no signal would ever come.
        if (command.status.load() != AsyncReadCommand::kPending)
            return;
        command.waiter = &woken;
    }
    woken.WaitForSignal();
}

void AsyncReadManager::CloseFile(const std::string& path)
{
    // The command lives in this stack frame, which is why the call waits before returning.
    AsyncReadCommand command;
    command.path = path;
    command.kind = AsyncReadCommand::kCloseFile;
    Request(command);
    WaitFor(command);
}

void AsyncReadManager::CloseAllFiles()
{
    AsyncReadCommand command;
    command.kind = AsyncReadCommand::kCloseAllFiles;
    Request(command);
    WaitFor(command);
}

size_t AsyncReadManager::GetOpenFileCount()
{
    MutexLock lock(m_FilesMutex);
    return m_OpenFiles.size();
}

void AsyncReadManager::ThreadLoop()
{
    for (;;)
    {
        m_WorkAvailable.WaitForSignal();
        std::vector<AsyncReadCommand*> commands;
        {
            MutexLock lock(m_Mutex);
            // Swapping takes the whole queue at once, so commands execute without holding m_Mutex.
            commands.swap(m_Commands);
        }
        for (AsyncReadCommand* command : commands)
        {
            int32_t status = Execute(*command);
            Semaphore* waiter = nullptr;
            {
                // The waiter is read before the status is published: a caller that sees the status may
                // destroy the command at once.
                MutexLock lock(m_Mutex);
                waiter = command->waiter;
                command->status.store(status);
            }
            if (waiter)
                waiter->Signal();
        }
        // Quit ends the loop only after a pass that leaves the queue empty.
        if (m_Quit.load())
        {
            MutexLock lock(m_Mutex);
            if (m_Commands.empty())
                return;
        }
    }
}

int32_t AsyncReadManager::Execute(AsyncReadCommand& command)
{
    switch (command.kind)
    {
    case AsyncReadCommand::kRead:
    {
        int fd = OpenCached(command.path);
        // A failed open, a negative offset or a missing buffer for a non-empty read fails the
        // command without reading.
        if (fd < 0 || command.offset < 0 || (command.size > 0 && command.buffer == nullptr))
            return AsyncReadCommand::kFailed;
        uint64_t done = 0;
        auto* destination = static_cast<char*>(command.buffer);
        // pread may return fewer bytes than asked; each pass continues at offset + done, e.g. 60
        // bytes and then 40 for a size of 100.
        while (done < command.size)
        {
            ssize_t n = pread(fd, destination + done, size_t(command.size - done),
                              off_t(command.offset + int64_t(done)));
            // A read interrupted by a signal is retried.
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means end of file: the read stops short and is reported as failed.
            if (n <= 0)
                break;
            done += uint64_t(n);
        }
        return done == command.size ? AsyncReadCommand::kDone : AsyncReadCommand::kFailed;
    }
    case AsyncReadCommand::kCloseFile:
        CloseCached(command.path);
        return AsyncReadCommand::kDone;
    case AsyncReadCommand::kCloseAllFiles:
        CloseAllCached();
        return AsyncReadCommand::kDone;
    default:
        // Any unknown kind fails.
        return AsyncReadCommand::kFailed;
    }
}

int AsyncReadManager::OpenCached(const std::string& path)
{
    MutexLock lock(m_FilesMutex);
    auto it = m_OpenFiles.find(path);
    if (it != m_OpenFiles.end())
        return it->second;
    // A failed open is not cached, so the next read of that path tries again.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        m_OpenFiles.emplace(path, fd);
    return fd;
}

void AsyncReadManager::CloseCached(const std::string& path)
{
    MutexLock lock(m_FilesMutex);
    auto it = m_OpenFiles.find(path);
    if (it == m_OpenFiles.end())
        return;
    close(it->second);
    m_OpenFiles.erase(it);
}

void AsyncReadManager::CloseAllCached()
{
    MutexLock lock(m_FilesMutex);
    for (const auto& entry : m_OpenFiles)
        close(entry.second);
    m_OpenFiles.clear();
}

AsyncReadManager& CreateAsyncReadManager()
{
    // Creates the instance on the first call only; later calls return the same one.
    if (!gAsyncReadManager)
        gAsyncReadManager = new AsyncReadManager();
    return *gAsyncReadManager;
}

AsyncReadManager* GetAsyncReadManagerPtr()
{
    return gAsyncReadManager;
}

void DestroyAsyncReadManager()
{
    AsyncReadManager* manager = gAsyncReadManager;
    // The global is cleared before deletion, so GetAsyncReadManagerPtr returns null during
    // teardown.
    gAsyncReadManager = nullptr;
    delete manager;
}
