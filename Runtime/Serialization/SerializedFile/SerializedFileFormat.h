#pragma once
// The records of a serialized asset file: its header constants, object table entries, script type
// references and external file references.
#include "Serialization/TypeTree/TypeTree.h"
#include <cstdint>
#include <memory>
#include <string>

enum SerializedFileConstants : int32_t
{
    kNewestSerializedFileVersion = 17,
    kFirstHeaderInFrontVersion = 9,
    kHeaderSize = 20,
    kMonoBehaviourClassID = 114,
};

// Bits of the open options (also the base of every object read's transfer options).
enum SerializedFileOptions : uint32_t
{
    kSerializedFileOpenAlwaysSet = 0x100,
    kSerializedFileBigEndianPreset = 0x200,
    kSerializedFileBuiltinResources = 0x1000000,
};

// The target platforms whose files this player loads.
bool IsCompatibleTargetPlatform(int32_t platform);

// The engine version string written into files and compared with files that carry no type trees.
const char* GetEngineVersionString();

struct ObjectInfo
{
    int64_t pathID = 0;
    uint32_t byteStart = 0; // from the file's first byte (data offset added)
    uint32_t byteSize = 0;
    int32_t typeKey = 0;
    uint16_t classID = 0;
    int16_t scriptTypeIndex = -1;
    uint8_t stripped = 0;
};

struct ScriptTypeReference
{
    int32_t fileIndex = 0;
    int64_t localIdentifier = 0;
    friend bool operator==(const ScriptTypeReference&, const ScriptTypeReference&) = default;
};

struct FileReference
{
    std::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
};

struct SerializedType
{
    int32_t classID = 0;
    uint8_t stripped = 0;
    int16_t scriptTypeIndex = -1;
    uint32_t scriptID[4] = {0, 0, 0, 0};
    uint32_t typeHash[4] = {0, 0, 0, 0};
    std::unique_ptr<TypeTree> tree;
    // -1 not compared yet, 0 equal to the current class layout, 1 different.
    int8_t equalsCurrent = -1;
};
