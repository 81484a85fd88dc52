#pragma once
// Writes a serialized file: version 17, little-endian, with or without type trees, for the content
// builder. Objects are written through their BinaryWriteVisitor transfer, object references through the
// caller's file-ID mapping; object data is aligned to 8 bytes and the object table is in ascending path-ID
// order. Tests also produce the older format versions (2 to 16) and big-endian files with it, so that
// every reading path has a fixture made by code.
#include "Serialization/SerializedFile/SerializedFileFormat.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Object;
class PersistentPointerRemapper;

struct SerializedFileWriterSettings
{
    int32_t formatVersion = kNewestSerializedFileVersion;
    bool bigEndian = false;
    bool typeTrees = true;
    std::string engineVersion = GetEngineVersionString();
    int32_t targetPlatform = 24;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(SerializedFileWriterSettings settings = {});

    // The mapping from instance IDs to (file ID, path ID) used for every PPtr written.
    void SetFileIDMapping(PersistentPointerRemapper* mapping) { m_Mapping = mapping; }

    // Serializes the object now; its type (and tree) comes from its class. scriptTypeIndex refers to
    // AddScriptType for script behaviours.
    bool AddObject(int64_t pathID, Object& object, int16_t scriptTypeIndex = -1);
    // Adds bytes already serialized in the file's byte order, with the stored tree of their type (may be
    // null for files without type trees).
    void AddObjectBytes(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes, const TypeTree* tree,
                        int16_t scriptTypeIndex = -1);
    // Returns the script type index.
    int16_t AddScriptType(int32_t fileIndex, int64_t localIdentifier);
    // External n - 1 is the file a PPtr with file ID n points into.
    void AddExternal(const FileReference& reference) { m_Externals.push_back(reference); }

    bool WriteToMemory(std::vector<uint8_t>& out) const;
    bool WriteToFile(const std::string& path) const;

    const SerializedFileWriterSettings& GetSettings() const { return m_Settings; }

private:
    struct PendingType
    {
        int32_t classID;
        int16_t scriptTypeIndex;
        TypeTree tree;
        bool hasTree;
    };
    struct PendingObject
    {
        int64_t pathID;
        int typeIndex;
        std::vector<uint8_t> bytes;
    };

    int FindOrAddType(int32_t classID, int16_t scriptTypeIndex, const TypeTree* tree);
    // The key objects use for a type: the class ID (versions up to 16; negative for script types from 13
    // to 16) or the type's index (17).
    int32_t TypeKey(int typeIndex) const;
    void WriteMetadata(std::vector<uint8_t>& out, uint32_t dataOffset, const std::vector<uint32_t>& starts) const;

    SerializedFileWriterSettings m_Settings;
    PersistentPointerRemapper* m_Mapping = nullptr;
    std::vector<PendingType> m_Types;
    std::vector<PendingObject> m_Objects;
    std::vector<ScriptTypeReference> m_ScriptTypes;
    std::vector<FileReference> m_Externals;
};
