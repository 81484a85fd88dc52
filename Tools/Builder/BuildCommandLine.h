#pragma once
// plorn-build PROJECT_DIR --out OUT_DIR [--name NAME] [--archive] [--no-typetrees]
#include <string>
#include <vector>

struct BuildCommandLine
{
    std::string projectDir;
    std::string outDir;
    std::string name; // empty: from the product name
    bool archive = false;
    bool typeTrees = true;
};

inline constexpr const char* kBuildUsage =
    "usage: plorn-build PROJECT_DIR --out OUT_DIR [--name NAME] [--archive] [--no-typetrees]\n";

// False with the reason when the arguments (without the program name) do not form a command.
bool ParseBuildCommandLine(const std::vector<std::string>& arguments, BuildCommandLine& command, std::string& reason);
