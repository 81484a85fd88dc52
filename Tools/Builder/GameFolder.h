#pragma once
// The game folder on disk: OUT_DIR/NAME.x86_64 (the player, mode 0755) and OUT_DIR/NAME_Data/ with the
// data files. Everything is written into a temporary folder beside OUT_DIR and renamed into place at the
// end, so a failed build leaves no half-written folder and an existing OUT_DIR is replaced only on success.
#include "BuildError.h"
#include "ProjectBuild.h"
#include <string>
#include <vector>

// The product name with every character other than letters, digits, "-" and "_" replaced by "_".
std::string DefaultGameName(const std::string& productName);
// A name usable for the executable and the data folder: not empty, no "/", not "." or "..".
bool IsUsableGameName(const std::string& name);

// "plorn-player" in the folder of the running executable.
std::string PlayerBesideThisExecutable();

// True when replacing outDir would delete or overwrite the project: outDir is the project folder or one of
// the folders above it.
bool OutputWouldReplaceProject(const std::string& outDir, const std::string& projectDir);

bool WriteGameFolder(const std::string& outDir, const std::string& name, const std::vector<DataFile>& files,
                     const std::string& playerPath, BuildError& error);
