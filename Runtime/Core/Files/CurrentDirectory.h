#pragma once
// The file layer's own current directory, against which relative paths are made absolute. It is a text kept
// by the engine: the process's working directory is never changed. At most kMaxCurrentDirectoryLength bytes
// are kept; a longer path is cut.
#include <cstddef>
#include <string>

inline constexpr size_t kMaxCurrentDirectoryLength = 1040;

// Stores `path` (cut to the limit) and returns the previous current directory.
std::string SetCurrentDirectory(const std::string& path);
std::string GetCurrentDirectory();
// Back to empty (process teardown).
void ResetCurrentDirectory();

// `path` when it is absolute, else the current directory joined with it.
std::string MakeAbsoluteToCurrentDirectory(const std::string& path);

// The path the file layer opens for `path`: absolute paths unchanged, relative ones against the current
// directory, or against the process's working directory while no current directory has been set (tools and
// tests that never start a player).
std::string ResolveFilePath(const std::string& path);
