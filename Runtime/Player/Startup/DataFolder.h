#pragma once
// The game's data folder and the script runtime folder inside it.
//
// The data folder is the first accepted of:
//   1. the application path cut at its last "." (when that "." follows the last "/") + "_Data";
//   2. the application folder + "/DataSource";
//   3. the application folder + "/Data".
// A candidate is accepted when it holds a regular file "globalgamemanagers" or "data.plorn3d".
#include <string>

// The search above for a given application path; "" when no candidate is accepted.
std::string FindDataFolder(const std::string& applicationPath);

// The data folder of the process's application path, searched on the first call and kept for the process
// ("" when there is none). Before the application path is stored the answer is "" and nothing is kept.
const std::string& GetDataFolder();
// Forgets the kept data folder (tests, process teardown).
void ResetDataFolder();

// dataFolder + "/Mono/x86_64" when that is a directory, else dataFolder + "/Mono/x86" when that is one,
// else dataFolder + "/Mono".
std::string GetMonoFolder(const std::string& dataFolder);
std::string GetMonoFolder();
