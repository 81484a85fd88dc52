/*
 * Pure string work on '/'-separated paths, plus two stat-based checks of what exists on disk. None
 * of the joins or splits touch the file system, and only '/' counts as a separator.
 */
#include "Core/Files/PathNames.h"
#include <sys/stat.h>

std::string AppendPathName(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    size_t start = 0;
    // Leading slashes of b are skipped, so "/usr" + "/lib" gives "/usr/lib" and not a double
    // slash; a b made only of slashes leaves a with one trailing '/'.
    while (start < b.size() && b[start] == '/')
        ++start;
    std::string joined(a);
    if (joined.back() != '/')
        joined += '/';
    joined.append(b, start, std::string::npos);
    return joined;
}

std::string DeleteLastPathComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return std::string("/");
    return path.substr(0, slash);
}

std::string GetLastPathComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return path.substr(slash + 1);
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

bool IsDirectory(const std::string& path)
{
    struct stat info = {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info = {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
