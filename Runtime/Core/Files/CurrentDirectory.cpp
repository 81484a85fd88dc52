/*
 * Keeps a process-wide current-directory text, separate from the OS working directory and guarded
 * by one mutex, and resolves relative paths against it. SetCurrentDirectory truncates the new text
 * to kMaxCurrentDirectoryLength and returns the old one; GetCurrentDirectory returns a copy taken
 * under the lock. MakeAbsoluteToCurrentDirectory joins a relative path to that text even when it
 * is empty, while ResolveFilePath falls back to the process working directory when no text is set.
 */
#include "Core/Files/CurrentDirectory.h"
#include "Core/Files/PathNames.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace
{
// Set on the main thread at start-up; read by the loading threads whenever they resolve a file name.
std::mutex& DirectoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& CurrentDirectoryText()
{
    static std::string directory;
    return directory;
}

std::string ProcessWorkingDirectory()
{
    std::string buffer(1024, '\0');
    // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from 1024 until
    // it fits; any other error gives an empty string.
    while (!getcwd(buffer.data(), buffer.size()))
    {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    // The copy stops at the terminating NUL, dropping the unused buffer tail.
    return std::string(buffer.c_str());
}
} // namespace

std::string SetCurrentDirectory(const std::string& path)
{
    std::lock_guard<std::mutex> lock(DirectoryMutex());
    std::string previous = CurrentDirectoryText();
    CurrentDirectoryText() = path.substr(0, kMaxCurrentDirectoryLength);
    return previous;
}

std::string GetCurrentDirectory()
{
    std::lock_guard<std::mutex> lock(DirectoryMutex());
    return CurrentDirectoryText();
}

void ResetCurrentDirectory()
{
    std::lock_guard<std::mutex> lock(DirectoryMutex());
    CurrentDirectoryText().clear();
}

std::string MakeAbsoluteToCurrentDirectory(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    return AppendPathName(GetCurrentDirectory(), path);
}

std::string ResolveFilePath(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    std::string directory = GetCurrentDirectory();
    return AppendPathName(directory.empty() ? ProcessWorkingDirectory() : directory, path);
}
