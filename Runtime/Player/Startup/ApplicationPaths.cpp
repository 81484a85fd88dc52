/*
 * Finds the running executable's absolute path from argv[0] and keeps it in a function-local
 * static string that the getters read. DetermineApplicationPath first follows symbolic links with
 * ResolveLinks. It then takes the path as absolute or joins it to the working directory, setting
 * the file layer's current directory in either case before storing the result. SetApplicationPath
 * overwrites the same string directly.
 */
#include "Player/Startup/ApplicationPaths.h"
#include "Core/Log/Log.h"
#include "Core/Files/CurrentDirectory.h"
#include "Core/Files/PathNames.h"
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Links followed at most, as the kernel does when it opens a path.
constexpr int kMaxLinkDepth = 40;
// Largest path buffer tried before giving up.
constexpr size_t kMaxPathBuffer = 1 << 20;

std::string& ApplicationPathText()
{
    static std::string path;
    return path;
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat info = {};
    // lstat examines the link itself, not its target. An empty or missing path is not a link, so
    // resolution stops there.
    return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The target of the link, read whole (readlink does not terminate and may cut); empty on failure.
std::string ReadLinkTarget(const std::string& path)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        // A result that fills the whole buffer may be cut. The buffer then doubles, starting from
        // PATH_MAX, and readlink is tried again until the 1 MiB cap.
        if (size_t(length) < buffer.size())
            return std::string(buffer.data(), size_t(length));
        if (buffer.size() >= kMaxPathBuffer)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Follows the chain of links starting at `path`. A relative target is relative to the link's own folder.
std::string ResolveLinks(std::string path)
{
    // After 40 links the loop stops and returns the path it has reached.
    for (int depth = 0; depth < kMaxLinkDepth && IsSymbolicLink(path); ++depth)
    {
        std::string target = ReadLinkTarget(path);
        if (target.empty())
            return std::string();
        if (IsAbsolutePath(target))
            path = target;
        else
            path = AppendPathName(DeleteLastPathComponent(path), target);
    }
    return path;
}

std::string WorkingDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        // Only ERANGE means the buffer was too small. Any other error, or reaching the cap, gives
        // an empty result.
        if (errno != ERANGE || buffer.size() >= kMaxPathBuffer)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace

bool DetermineApplicationPath(const char* argv0)
{
    // A null argv0 resolves to the empty path and fails just below.
    std::string path = ResolveLinks(argv0 != nullptr ? std::string(argv0) : std::string());
    if (path.empty())
    {
        ConsolePrint("No path found\n");
        return false;
    }

    if (IsAbsolutePath(path))
    {
        SetCurrentDirectory(DeleteLastPathComponent(path));
    }
    else
    {
        std::string workingDirectory = WorkingDirectory();
        if (workingDirectory.empty())
        {
            ConsolePrint("No path found\n");
            return false;
        }
        SetCurrentDirectory(workingDirectory);
        ConsolePrint("Set current directory to %s\n", workingDirectory.c_str());
        // The length check leaves a bare "./" unchanged. "./game" becomes "game" before it is
        // joined to the working directory.
        if (path.size() > 2 && path.compare(0, 2, "./") == 0)
            path.erase(0, 2);
        path = AppendPathName(workingDirectory, path);
    }

    ConsolePrint("Found path: %s\n", path.c_str());
    // The stored path changes only on success, so a failed call keeps any earlier value.
    ApplicationPathText() = path;
    return true;
}

void SetApplicationPath(const std::string& path)
{
    ApplicationPathText() = path;
}

const std::string& GetApplicationPath()
{
    return ApplicationPathText();
}

std::string GetApplicationFolder()
{
    return DeleteLastPathComponent(ApplicationPathText());
}
