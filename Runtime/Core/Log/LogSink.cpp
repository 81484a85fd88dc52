#include "Core/Log/LogSink.h"
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What a standard stream looked like before the log took it over.
struct SavedStream
{
    int descriptor = -1;
    fpos_t position{};
    bool hasPosition = false;
};

// Printing reads gLogFile without a lock. Deciding, opening and closing the sink are serialised by
// gSinkMutex so that two threads deciding the lazy sink at once open one file, not two.
std::atomic<FILE*> gLogFile{nullptr};
std::atomic<PlayerLogSettingQuery> gSettingQuery{nullptr};
std::mutex gSinkMutex;
FILE* gOpenedLogFile = nullptr;
SavedStream gSavedStdout;
SavedStream gSavedStderr;

void SaveStream(FILE* stream, int descriptor, SavedStream& saved)
{
    fflush(stream);
    saved.descriptor = dup(descriptor);
    saved.hasPosition = fgetpos(stream, &saved.position) == 0;
}

void RestoreStream(FILE* stream, int descriptor, SavedStream& saved)
{
    if (saved.descriptor < 0)
        return;
    fflush(stream);
    dup2(saved.descriptor, descriptor);
    close(saved.descriptor);
    saved.descriptor = -1;
    clearerr(stream);
    if (saved.hasPosition)
        fsetpos(stream, &saved.position);
    saved.hasPosition = false;
}

// Undoes a previous redirection and closes the file it went to. Caller holds gSinkMutex.
void CloseLogRedirectLocked()
{
    fflush(stdout);
    RestoreStream(stdout, STDOUT_FILENO, gSavedStdout);
    RestoreStream(stderr, STDERR_FILENO, gSavedStderr);
    if (gOpenedLogFile != nullptr)
    {
        gLogFile.store(stdout, std::memory_order_release);
        fclose(gOpenedLogFile);
        gOpenedLogFile = nullptr;
    }
}

// Opens the log file and points standard output and standard error at it. Returns the file to print to:
// the opened file, or standard output when it cannot be opened. Caller holds gSinkMutex.
FILE* OpenAndRedirectLocked(const char* path, const char* openMode)
{
    CloseLogRedirectLocked();
    FILE* file = fopen(path, openMode);
    if (file == nullptr)
        return stdout;

    SaveStream(stdout, STDOUT_FILENO, gSavedStdout);
    SaveStream(stderr, STDERR_FILENO, gSavedStderr);
    if (dup2(fileno(file), STDOUT_FILENO) < 0)
        fprintf(stderr, "Failed to redirect stdout to the console file %s.\n", path);
    if (dup2(fileno(file), STDERR_FILENO) < 0)
        fprintf(stderr, "Failed to redirect stderr to the console file %s.\n", path);
    gOpenedLogFile = file;
    return file;
}

// Joins two path pieces with exactly one "/".
std::string JoinPath(const std::string& left, const std::string& right)
{
    std::string joined = left;
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    size_t start = 0;
    while (start < right.size() && right[start] == '/')
        ++start;
    joined.append(right, start, std::string::npos);
    return joined;
}

// Creates the folder and every missing folder above it.
void CreateFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

// The file the lazy sink logs to when usePlayerLog is on; empty when it cannot be named yet.
std::string PlayerLogPath()
{
    const char* overridePath = getenv("PLORN_LOG_FILE");
    if (overridePath != nullptr && overridePath[0] != '\0')
        return overridePath;
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    std::string folder = JoinPath(home, ".config/plorn3d");
    CreateFolders(folder);
    return JoinPath(folder, "Player.log");
}

FILE* DecideLazySink()
{
    // The query runs outside the lock: it belongs to the player and might print.
    PlayerLogSettingQuery query = gSettingQuery.load(std::memory_order_acquire);
    PlayerLogSetting setting = query != nullptr ? query() : PlayerLogSetting::NoSettings;
    if (setting == PlayerLogSetting::NoSettings)
        return stdout;

    std::lock_guard<std::mutex> guard(gSinkMutex);
    if (FILE* decided = gLogFile.load(std::memory_order_acquire))
        return decided;
    if (setting == PlayerLogSetting::Off)
    {
        gLogFile.store(stdout, std::memory_order_release);
        return stdout;
    }
    std::string path = PlayerLogPath();
    if (path.empty())
        return nullptr;
    FILE* file = OpenAndRedirectLocked(path.c_str(), "w+");
    gLogFile.store(file, std::memory_order_release);
    return file;
}
} // namespace

void OpenLogFile(const char* path)
{
    std::lock_guard<std::mutex> guard(gSinkMutex);
    if (path == nullptr || path[0] == '\0')
    {
        CloseLogRedirectLocked();
        gLogFile.store(stdout, std::memory_order_release);
        return;
    }
    FILE* file = OpenAndRedirectLocked(path, "w");
    gLogFile.store(file, std::memory_order_release);
}

void CloseLogRedirect()
{
    std::lock_guard<std::mutex> guard(gSinkMutex);
    CloseLogRedirectLocked();
}

void ResetLogSink()
{
    std::lock_guard<std::mutex> guard(gSinkMutex);
    CloseLogRedirectLocked();
    gLogFile.store(nullptr, std::memory_order_release);
}

void SetPlayerLogSettingQuery(PlayerLogSettingQuery query)
{
    gSettingQuery.store(query, std::memory_order_release);
}

FILE* LogSinkForPrinting()
{
    if (FILE* decided = gLogFile.load(std::memory_order_acquire))
        return decided;
    return DecideLazySink();
}
