#pragma once
// Whether another process runs the same executable, found through the process table of /proc.
#include <string>

// Reads "<procRoot>/[0-9]*/cmdline" (at most 4096 bytes of each; the text up to the first NUL is that
// process's argv[0]), resolves each argv[0] with realpath and compares it with the application path (itself
// resolved when it can be). A match whose file is not "<procRoot>/<ownProcessID>/cmdline" is another
// instance. Files that cannot be opened or names that cannot be resolved are skipped. When the pattern
// cannot be expanded, prints "Error globbing %s: %s" and returns false.
bool IsAnotherInstanceRunning(const std::string& applicationPath, const std::string& procRoot,
                              unsigned ownProcessID);

// The same for this process: the stored application path, "/proc" and the own process ID.
bool IsAnotherInstanceRunning();
