#pragma once
// "globalgamemanagers" (every global manager this build can create, at local ID slot + 1, in its default
// state with the project's fields on top) and "globalgamemanagers.assets" (its PreloadData at path ID 1).
#include "BuildError.h"
#include "ObjectLocations.h"
#include "ProjectFile.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <cstdint>
#include <vector>

class TagTable;

inline constexpr const char* kGlobalManagersFileName = "globalgamemanagers";
inline constexpr const char* kGlobalManagersAssetsFileName = "globalgamemanagers.assets";

struct GlobalManagersOutput
{
    std::vector<uint8_t> managersFile;
    std::vector<uint8_t> assetsFile;
};

// Builds both files. tags receives the project's tags and layers for the scenes.
bool BuildGlobalManagers(const ProjectFile& project, const std::string& projectDir,
                         const SerializedFileWriterSettings& settings, ObjectLocations& locations, TagTable& tags,
                         GlobalManagersOutput& output, BuildError& error);
