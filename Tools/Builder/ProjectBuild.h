#pragma once
// A whole project to data files in memory: the global managers first (they define the tags and layers the
// scenes use), then every scene in build order.
#include "BuildError.h"
#include <cstdint>
#include <string>
#include <vector>

struct DataFile
{
    std::string name; // file name inside NAME_Data
    std::vector<uint8_t> bytes;
};

struct BuiltProject
{
    std::string productName;
    std::vector<DataFile> files;
};

bool BuildProjectData(const std::string& projectDir, bool typeTrees, BuiltProject& project, BuildError& error);
