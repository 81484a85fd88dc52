#pragma once
// One opened serialized file: header and metadata are parsed at open time (types with their stored
// TypeTrees, the object table sorted by path ID, script types, externals); objects are read on request
// straight from the file's block source, through the converting reader when the stored layout of their
// type differs from the class's current one.
#include "Core/Memory/MemoryLabel.h"
#include "Core/Object/Object.h"
#include "Serialization/SerializedFile/SerializedFileFormat.h"
#include "Serialization/Streams/CacheReaderBase.h"
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PersistentPointerRemapper;

struct SerializedFileHeader
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t formatVersion = 0;
    uint32_t dataOffset = 0;
    uint8_t endianess = 0;
};

class SerializedAssetFile
{
public:
    enum OpenResult : int
    {
        kOpenSucceeded = 0,
        kOpenFailed = -1,
        kOpenNewerVersion = 1,
    };

    // Created with a reference count of 1; the last Release frees it.
    SerializedAssetFile() = default;
    SerializedAssetFile(const SerializedAssetFile&) = delete;
    SerializedAssetFile& operator=(const SerializedAssetFile&) = delete;

    // Opens a file on disk through a FileBlockSource. size -1: the rest of the file from startOffset.
    int Open(const std::string& path, size_t blockSize, MemoryLabel label, uint32_t options, size_t startOffset = 0,
             int64_t size = -1);
    // Opens a file held by the given source (an archive member, bytes in memory).
    int OpenFromSource(std::unique_ptr<CacheReaderBase> source, MemoryLabel label, uint32_t options,
                       size_t startOffset = 0, int64_t size = -1);

    // Companion sources of bulk data (up to three), handed over by the persistence registry.
    void SetResourceStream(int index, CacheReaderBase* stream);
    CacheReaderBase* GetResourceStream(int index) const;
    // The mapping used for PPtr fields of the objects read from this file.
    void SetPointerRemapper(PersistentPointerRemapper* remapper) { m_Remapper = remapper; }

    bool GetObjectInfo(int64_t pathID, int32_t& classID, ScriptTypeReference* scriptType, MemoryLabel& label) const;
    const ObjectInfo* FindObject(int64_t pathID) const;
    // Path IDs of every object whose class is registered and not abstract.
    void ListProducibleObjects(std::vector<int64_t>& pathIDs) const;
    int64_t GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }

    // Reads the object's bytes into an object created by the caller. Returns false when the path ID is not
    // in the file. storedTree receives the type's stored tree (or null), converted whether the converting
    // reader was used.
    bool ReadObject(int64_t pathID, CreationMode mode, bool isPersistent, const TypeTree** storedTree,
                    bool* converted, Object& object);

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    const SerializedFileHeader& GetHeader() const { return m_Header; }
    int GetFormatVersion() const { return int(m_Header.formatVersion); }
    bool IsBigEndian() const { return m_Header.endianess != 0; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    const std::map<int32_t, SerializedType>& GetTypes() const { return m_Types; }
    const std::vector<ObjectInfo>& GetObjects() const { return m_Objects; }
    const std::vector<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    const std::vector<FileReference>& GetExternals() const { return m_Externals; }
    const std::string& GetPathName() const { return m_PathName; }
    uint32_t GetOptions() const { return m_Options; }
    CacheReaderBase* GetSource() const { return m_Source.get(); }
    size_t GetStartOffset() const { return m_Start; }
    // Why the last Open failed ("" after success); for tools.
    const std::string& GetFailureReason() const { return m_FailureReason; }

private:
    ~SerializedAssetFile() = default;

    int Fail(const char* reason);
    bool ParseMetadata(const uint8_t* data, size_t size, uint64_t objectLimit);
    bool ExtractScriptTypes();
    void ApplyClassIDFixups();
    bool IsBuiltinDefaultResourcesScript(const ObjectInfo& info) const;
    void ReportMismatch(Object& object, size_t readBytes, size_t expectedBytes) const;

    SerializedFileHeader m_Header;
    std::map<int32_t, SerializedType> m_Types;
    std::vector<ObjectInfo> m_Objects;
    // Where the last lookup ended: objects are mostly read in path-ID order, so the next one is usually
    // the following entry.
    mutable std::atomic<size_t> m_LookupHint{0};
    std::vector<ScriptTypeReference> m_ScriptTypes;
    std::vector<FileReference> m_Externals;
    std::string m_EngineVersion;
    std::string m_PathName;
    std::string m_FailureReason;
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    MemoryLabel m_Label = kMemBaseObject;
    std::unique_ptr<CacheReaderBase> m_Source;
    size_t m_Start = 0;
    size_t m_End = 0;
    CacheReaderBase* m_ResourceStreams[3] = {nullptr, nullptr, nullptr};
    PersistentPointerRemapper* m_Remapper = nullptr;
    std::atomic<int32_t> m_ReferenceCount{1};
};

// Supplies the class name of a script behaviour's script for the mismatch report (the script runtime
// installs it); without it the report says the script is unknown.
using ScriptClassNameFunction = std::string (*)(Object& behaviour);
void SetScriptClassNameFunction(ScriptClassNameFunction function);
