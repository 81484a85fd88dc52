#pragma once
// The executable's absolute path and its folder, found once at start-up from argv[0].
#include <string>

// Finds the application path from `argv0`, stores it and sets the file layer's current directory:
//   - a symbolic link is replaced by its target (a relative target counts from the link's folder; chains
//     are followed);
//   - an absolute path sets the current directory to its folder;
//   - a relative path sets the current directory to the process's working directory (printing
//     "Set current directory to %s\n"), loses a leading "./" and is made absolute against it.
// Prints "Found path: %s\n" on success. Prints "No path found\n" and returns false when no path results.
bool DetermineApplicationPath(const char* argv0);

// Stores the application path directly (tests; the path must be absolute).
void SetApplicationPath(const std::string& path);
const std::string& GetApplicationPath();
// The application path without its last component.
std::string GetApplicationFolder();
