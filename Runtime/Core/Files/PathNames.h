#pragma once
// Path texts of the engine: joining with exactly one "/", and the folder part of a path.
#include <string>

// `a` + "/" + `b` with exactly one "/" between them; an empty part gives the other part unchanged.
std::string AppendPathName(const std::string& a, const std::string& b);

// The path without its last component ("/games/run.x86" gives "/games", "/run" gives "/", "run" gives "").
std::string DeleteLastPathComponent(const std::string& path);

// The last component ("/games/run.x86" gives "run.x86").
std::string GetLastPathComponent(const std::string& path);

bool IsAbsolutePath(const std::string& path);

bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
