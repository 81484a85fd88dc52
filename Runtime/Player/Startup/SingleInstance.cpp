/*
 * Detects a second running copy of this executable by scanning the numbered process directories.
 * It reads each one's first command-line argument, canonicalises it with realpath and compares it
 * with this application's path, raw and resolved. The process's own entry is excluded by comparing
 * file paths.
 */
#include "Player/Startup/SingleInstance.h"
#include "Core/Log/Log.h"
#include "Player/Startup/ApplicationPaths.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <unistd.h>

namespace
{
constexpr size_t kMaxCommandLineRead = 4096;

// realpath of `path`, or "" when it cannot be resolved.
std::string ResolvedPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (path.empty() || realpath(path.c_str(), buffer) == nullptr)
        return std::string();
    return std::string(buffer);
}

// argv[0] of the process whose cmdline file this is; false when the file cannot be read.
bool ReadFirstArgument(const char* cmdlinePath, std::string& argument)
{
    FILE* file = fopen(cmdlinePath, "rb");
    if (file == nullptr)
        return false;
    char buffer[kMaxCommandLineRead];
    // The cmdline file holds NUL-separated arguments, so the first NUL ends argv[0]; if none falls
    // within 4096 bytes, all bytes read are kept. An empty file yields an empty argument, which
    // the caller skips because it cannot be resolved.
    size_t length = fread(buffer, 1, sizeof(buffer), file);
    fclose(file);
    size_t end = 0;
    while (end < length && buffer[end] != '\0')
        ++end;
    argument.assign(buffer, end);
    return true;
}
} // namespace

bool IsAnotherInstanceRunning(const std::string& applicationPath, const std::string& procRoot,
                              unsigned ownProcessID)
{
    if (applicationPath.empty())
        return false;
    std::string pattern = procRoot + "/[0-9]*/cmdline";
    std::string ownCmdline = procRoot + "/" + std::to_string(ownProcessID) + "/cmdline";
    // The stored path may pass through links that realpath resolves on the other side.
    std::string resolvedApplication = ResolvedPath(applicationPath);

    glob_t matches = {};
    int result = glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches);
    // No numbered directory is not an error: nothing else runs, so no instance is reported.
    if (result == GLOB_NOMATCH)
    {
        globfree(&matches);
        return false;
    }
    if (result != 0)
    {
        // glob sets no error code of its own; running out of memory maps to ENOMEM, and other
        // failures use errno or, when that is zero, EIO.
        int error = result == GLOB_NOSPACE ? ENOMEM : (errno != 0 ? errno : EIO);
        ConsolePrint("Error globbing %s: %s", pattern.c_str(), strerror(error));
        globfree(&matches);
        return false;
    }

    bool another = false;
    for (size_t i = 0; i < matches.gl_pathc && !another; ++i)
    {
        const char* cmdlinePath = matches.gl_pathv[i];
        std::string argument;
        if (!ReadFirstArgument(cmdlinePath, argument))
            continue;
        std::string resolved = ResolvedPath(argument);
        if (resolved.empty())
            continue;
        bool same =
            resolved == applicationPath || (!resolvedApplication.empty() && resolved == resolvedApplication);
        // The own process is recognised only when glob returns its path spelled exactly like
        // ownCmdline: procRoot, '/', the decimal ID, then '/cmdline'.
        if (same && ownCmdline != cmdlinePath)
            another = true;
    }
    globfree(&matches);
    return another;
}

bool IsAnotherInstanceRunning()
{
    return IsAnotherInstanceRunning(GetApplicationPath(), "/proc", unsigned(getpid()));
}
