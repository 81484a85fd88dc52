/*
 * Keeps one process-wide current directory string and resolves relative paths against it. Absolute
 * paths pass through unchanged.
 */
#include "Player/Startup/CurrentDirectory.h"
#include "Player/Startup/PathNames.h"

namespace
{
std::string& CurrentDirectoryText()
{
    static std::string directory;
    return directory;
}
} // namespace

std::string SetCurrentDirectory(const std::string& path)
{
    std::string previous = CurrentDirectoryText();
    // A longer path is cut to kMaxCurrentDirectoryLength characters, not refused. The old value is
    // returned so a caller can restore it.
    CurrentDirectoryText() = path.substr(0, kMaxCurrentDirectoryLength);
    return previous;
}

std::string GetCurrentDirectory()
{
    return CurrentDirectoryText();
}

void ResetCurrentDirectory()
{
    CurrentDirectoryText().clear();
}

std::string MakeAbsoluteToCurrentDirectory(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    return AppendPathName(CurrentDirectoryText(), path);
}
