#pragma once
// One scene of the project: "levelN" holds its game objects (each followed by its transform and
// components, path IDs from 1 in the order of the scene file), "sharedassetsN.assets" its PreloadData.
#include "BuildError.h"
#include "ObjectLocations.h"
#include "ProjectFile.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <cstdint>
#include <string>
#include <vector>

class TagTable;

struct SceneOutput
{
    std::string levelFileName;  // "level0", ...
    std::string assetsFileName; // "sharedassets0.assets", ...
    std::vector<uint8_t> levelFile;
    std::vector<uint8_t> assetsFile;
};

bool BuildScene(const std::string& projectDir, const ProjectScene& scene, int32_t buildIndex, const TagTable& tags,
                const SerializedFileWriterSettings& settings, ObjectLocations& locations, SceneOutput& output,
                BuildError& error);
