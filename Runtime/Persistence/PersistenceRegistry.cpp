/*
 * Maps serialized-file paths to stable indices, opens files on demand, translates between each
 * file's local file IDs and global file indices, and obtains instance IDs through the remapper.
 * Loading creates objects into a pending table, under m_RegistryLock (paths, files, remapper) and
 * m_IntegrationLock (pending table); where both are held the registry lock is taken first, and
 * ObjectMapLock last. Reads fill pending objects, possibly on a loading thread. Integration
 * completes unread entries, registers them in the object ID map and awakes them. Instance-ID
 * forgets from destruction paths are queued when the registry lock is busy, and applied on the
 * remapper's next use.
 */
#include "Persistence/PersistenceRegistry.h"
#include "Core/Files/CurrentDirectory.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include "Serialization/Streams/FileBlockSource.h"
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int32_t kMonoBehaviourClassIDValue = 114;
constexpr int32_t kMonoScriptClassID = 115;
constexpr size_t kReadCacheSize = 7168;

ScriptBindingFunction gScriptBinding = nullptr;
PersistenceRegistry* gRegistry = nullptr;

// Only ASCII A-Z is folded; every other byte is left as it is, so names that differ only in the
// case of non-ASCII letters stay distinct.
char FoldChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Used as the key of m_PathIndex, so that path lookups ignore ASCII case.
std::string FoldCase(const std::string& text)
{
    std::string folded(text);
    for (char& c : folded)
        c = FoldChar(c);
    return folded;
}

// Byte-wise comparison with ASCII A-Z folded to lower case.
bool LessFolded(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y)
        { return static_cast<unsigned char>(FoldChar(x)) < static_cast<unsigned char>(FoldChar(y)); });
}

bool EqualFolded(const std::string& a, const std::string& b)
{
    // Two strings are equal when neither is less under folding; for example "Assets/A" and
    // "assets/a" are equal.
    return !LessFolded(a, b) && !LessFolded(b, a);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    // An empty path returns false before stat is called; directories and missing paths also give
    // false.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Any other SerializedAssetFile result maps to kOpenFailed.
int32_t ToOpenResult(int result)
{
    if (result == SerializedAssetFile::kOpenSucceeded)
        return PersistenceRegistry::kOpenSucceeded;
    if (result == SerializedAssetFile::kOpenNewerVersion)
        return PersistenceRegistry::kOpenNewerVersion;
    return PersistenceRegistry::kOpenFailed;
}

// Inserts (key, value) into a vector of pairs sorted by key unless the key is present.
void InsertSorted(std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t key, int32_t value)
{
    // When the key is already present, its first value is kept and the new one is ignored.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                               [](const std::pair<int32_t, int32_t>& p, int32_t k) { return p.first < k; });
    if (it != pairs.end() && it->first == key)
        return;
    pairs.insert(it, {key, value});
}

// The returned pointer points into the vector and is invalidated by the next insertion into it.
const std::pair<int32_t, int32_t>* FindSorted(const std::vector<std::pair<int32_t, int32_t>>& pairs,
                                              int32_t key)
{
    auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                               [](const std::pair<int32_t, int32_t>& p, int32_t k) { return p.first < k; });
    return it != pairs.end() && it->first == key ? &*it : nullptr;
}

// An object produced for loading that never became registered.
void DestroyUnregisteredObject(Object* object)
{
    // The label is read before the destructor runs. The object is destroyed and freed by hand
    // because it never entered the object ID map.
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeMemory(object, label);
}
} // namespace

PersistenceRegistry::PersistenceRegistry() = default;

PersistenceRegistry::~PersistenceRegistry()
{
    // Both locks are held for the teardown. Open files are closed, then each pending entry's
    // type-tree retain is dropped and each object that was never registered is freed.
    MutexLock registry(m_RegistryLock);
    MutexLock integration(m_IntegrationLock);
    for (size_t i = 0; i < m_Files.size(); ++i)
        if (m_Files[i]->file)
            CloseFileLocked(int32_t(i));
    m_Pending.ForEach(
        [](PendingLoad& entry)
        {
            if (entry.typeTreeOwner)
                entry.typeTreeOwner->Release();
            if (entry.object)
                DestroyUnregisteredObject(entry.object);
        });
    m_Pending.Reset();
    m_DeferredForgets.clear();
    m_Remapper.Clear();
}

void PersistenceRegistry::SetScriptBindingFunction(ScriptBindingFunction function)
{
    // The binding is process-wide, not per registry; it is consulted only when a MonoBehaviour
    // with a script reference is produced.
    gScriptBinding = function;
}

// ---------------------------------------------------------------------------------------------------------
// Paths and files

int32_t PersistenceRegistry::InsertPathName(const std::string& path, bool create)
{
    MutexLock lock(m_RegistryLock);
    // The stored path keeps its case while the lookup key is folded. The index is returned at once
    // when the path is known, and -1 when it is unknown and create is false.
    std::string key = FoldCase(path);
    auto it = m_PathIndex.find(key);
    if (it != m_PathIndex.end())
        return it->second;
    if (!create)
        return -1;
    // Each new index gets a FileSlot and an empty FileIDRemap, so m_Paths, m_Files and
    // m_FileIDRemaps stay the same length; no index is ever removed.
    int32_t index = int32_t(m_Paths.size());
    m_Paths.push_back(path);
    m_PathIndex.emplace(std::move(key), index);
    m_Files.push_back(std::make_unique<FileSlot>());
    m_FileIDRemaps.emplace_back();
    return index;
}

std::string PersistenceRegistry::GetPathName(int32_t serializedFileIndex)
{
    MutexLock lock(m_RegistryLock);
    // An out-of-range index gives the empty string.
    if (serializedFileIndex < 0 || size_t(serializedFileIndex) >= m_Paths.size())
        return std::string();
    return m_Paths[size_t(serializedFileIndex)];
}

int32_t PersistenceRegistry::GetPathCount()
{
    MutexLock lock(m_RegistryLock);
    return int32_t(m_Paths.size());
}

void PersistenceRegistry::SetPathRemap(const std::string& name, const std::string& target)
{
    MutexLock lock(m_RegistryLock);
    // m_PathRemap is kept sorted by folded name, so lower_bound followed by EqualFolded finds a
    // name regardless of ASCII case.
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), name,
                               [](const std::pair<std::string, std::string>& entry, const std::string& key)
                               { return LessFolded(entry.first, key); });
    bool present = it != m_PathRemap.end() && EqualFolded(it->first, name);
    // An empty target removes the mapping, if there is one.
    if (target.empty())
    {
        if (present)
            m_PathRemap.erase(it);
        return;
    }
    // An existing mapping is not replaced; to change it, remove it first with an empty target.
    if (!present)
        m_PathRemap.insert(it, {name, target});
}

std::string PersistenceRegistry::ResolvePath(const std::string& path)
{
    MutexLock lock(m_RegistryLock);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path,
                               [](const std::pair<std::string, std::string>& entry, const std::string& key)
                               { return LessFolded(entry.first, key); });
    // A remap entry takes precedence over ResolveFilePath.
    if (it != m_PathRemap.end() && EqualFolded(it->first, path))
        return it->second;
    return ResolveFilePath(path);
}

PersistenceRegistry::FileSlot* PersistenceRegistry::OpenSerializedFile(int32_t serializedFileIndex)
{
    MutexLock lock(m_RegistryLock);
    return OpenSerializedFileLocked(serializedFileIndex);
}

SerializedAssetFile* PersistenceRegistry::GetSerializedFile(int32_t serializedFileIndex)
{
    MutexLock lock(m_RegistryLock);
    FileSlot* slot = OpenSerializedFileLocked(serializedFileIndex);
    return slot ? slot->file : nullptr;
}

bool PersistenceRegistry::IsFileOpen(int32_t serializedFileIndex)
{
    MutexLock lock(m_RegistryLock);
    return serializedFileIndex >= 0 && size_t(serializedFileIndex) < m_Files.size() &&
           m_Files[size_t(serializedFileIndex)]->file != nullptr;
}

int64_t PersistenceRegistry::GetHighestPathID(int32_t serializedFileIndex)
{
    MutexLock lock(m_RegistryLock);
    if (serializedFileIndex < 0 || size_t(serializedFileIndex) >= m_Files.size())
        return 0;
    return m_Files[size_t(serializedFileIndex)]->highestPathID;
}

PersistenceRegistry::FileIDRemap PersistenceRegistry::GetFileIDRemap(int32_t serializedFileIndex)
{
    MutexLock lock(m_RegistryLock);
    if (serializedFileIndex < 0 || size_t(serializedFileIndex) >= m_FileIDRemaps.size())
        return FileIDRemap();
    return m_FileIDRemaps[size_t(serializedFileIndex)];
}

PersistenceRegistry::FileSlot* PersistenceRegistry::OpenSerializedFileLocked(int32_t index)
{
    // Null only for an out-of-range index. Otherwise the slot is returned, with a null file when
    // the path is empty, is not a regular file, or fails to open; a failed open is tried again on
    // the next call. The caller holds m_RegistryLock.
    if (index < 0 || size_t(index) >= m_Files.size())
        return nullptr;
    FileSlot& slot = *m_Files[size_t(index)];
    if (slot.file)
        return &slot;
    const std::string path = m_Paths[size_t(index)];
    if (path.empty())
        return &slot;
    std::string resolved = ResolvePath(path);
    if (!IsRegularFile(resolved))
        return &slot;

    uint32_t options = 0;
    std::string folded = FoldCase(path);
    // Compared on the folded path, so these two paths get kSerializedFileBuiltinResources whatever
    // their case.
    if (folded == "library/plorn default resources" || folded == "library/plorn editor resources")
        options |= kSerializedFileBuiltinResources;

    // The companion resource streams beside the file: ".resG", then ".res". A ".resS" companion is never
    // read by the engine, so it is not opened here.
    static const char* const kCompanions[2] = {"resG", "res"};
    // resourceStreams[0] takes ".resG" and resourceStreams[1] takes ".res"; a missing or
    // unopenable companion leaves its stream empty.
    for (int i = 0; i < 2; ++i)
    {
        std::string companion = resolved + "." + kCompanions[i];
        if (!IsRegularFile(companion))
            continue;
        auto source = std::make_unique<FileBlockSource>();
        if (source->Open(companion))
            slot.resourceStreams[i] = std::move(source);
    }

    auto* file = new SerializedAssetFile();
    int result = file->Open(resolved, kReadCacheSize, kMemBaseObject, options);
    slot.openResult = ToOpenResult(result);
    // On failure the open result stays recorded for GetLoadError, and any companion streams
    // already opened are closed again.
    if (result != SerializedAssetFile::kOpenSucceeded)
    {
        file->Release();
        slot.resourceStreams[0].reset();
        slot.resourceStreams[1].reset();
        return &slot;
    }
    // The slot keeps ownership of the streams handed to the file; CloseFileLocked detaches them
    // from the file before it resets them.
    for (int i = 0; i < 2; ++i)
        file->SetResourceStream(i, slot.resourceStreams[i].get());
    // References read from the file are resolved through this registry, that is, through
    // FileIDToInstanceID relative to m_LoadingFileIndex.
    file->SetPointerRemapper(this);
    slot.file = file;
    BuildFileIDRemapLocked(index);
    return &slot;
}

void PersistenceRegistry::BuildFileIDRemapLocked(int32_t index)
{
    SerializedAssetFile* file = m_Files[size_t(index)]->file;
    // External i gets local file ID i+1, since file ID 0 means the file itself. Example: externals
    // [A, B] with global indices 7 and 3 give toGlobal {(1,7),(2,3)} and toLocal {(3,2),(7,1)}.
    // When two externals name the same path, toLocal keeps the first local ID.
    const std::vector<FileReference>& externals = file->GetExternals();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // Entering a path may grow the remap vector, so the reference is taken afterwards.
        int32_t global = InsertPathName(externals[i].pathName, true);
        FileIDRemap& remap = m_FileIDRemaps[size_t(index)];
        InsertSorted(remap.toGlobal, int32_t(i + 1), global);
        InsertSorted(remap.toLocal, global, int32_t(i + 1));
    }
    FileSlot& slot = *m_Files[size_t(index)];
    // highestPathID only grows, and the slot outlives a close, so a reopen never lowers it.
    slot.highestPathID = std::max(slot.highestPathID, file->GetHighestPathID());
}

void PersistenceRegistry::CloseFileLocked(int32_t index)
{
    // Only the slot's own reference is released; pending entries that retained the file for a type
    // tree keep it alive. The slot, its path index and removedObjects stay, so a later open reuses
    // the same index.
    FileSlot& slot = *m_Files[size_t(index)];
    if (slot.file)
    {
        // Pending entries may still hold the file for its type trees; it must not reach the streams any more.
        slot.file->SetResourceStream(0, nullptr);
        slot.file->SetResourceStream(1, nullptr);
        slot.file->SetPointerRemapper(nullptr);
        slot.file->Release();
        slot.file = nullptr;
    }
    slot.resourceStreams[0].reset();
    slot.resourceStreams[1].reset();
    // Cleared so the slot can later be opened again as an ordinary file from its path.
    slot.isStream = false;
    FileIDRemap& remap = m_FileIDRemaps[size_t(index)];
    remap.toGlobal.clear();
    remap.toLocal.clear();
}

bool PersistenceRegistry::IsRemovedLocked(int32_t index, int64_t pathID) const
{
    const FileSlot& slot = *m_Files[size_t(index)];
    // A linear search of the path IDs removed through kForgetAndRemoveFromFile.
    return slot.removedObjects && std::find(slot.removedObjects->begin(), slot.removedObjects->end(),
                                            pathID) != slot.removedObjects->end();
}

SerializedAssetFile* PersistenceRegistry::GetFileForLocked(int32_t index, int64_t pathID)
{
    // Opens the file on demand; null when the file cannot open, does not hold the path ID, or the
    // object was removed from it.
    FileSlot* slot = OpenSerializedFileLocked(index);
    if (!slot || !slot->file || !slot->file->FindObject(pathID) || IsRemovedLocked(index, pathID))
        return nullptr;
    return slot->file;
}

std::string PersistenceRegistry::GetLoadError(const std::string& path)
{
    MutexLock lock(m_RegistryLock);
    // Enters the path and tries to open it, so the message reflects the latest attempt; the empty
    // string is returned when neither failure result is recorded.
    int32_t index = InsertPathName(path, true);
    FileSlot* slot = OpenSerializedFileLocked(index);
    if (!slot)
        return FormatString(PersistenceMessages::kUnknownError, path.c_str());
    if (slot->openResult == kOpenNewerVersion)
        return FormatString(PersistenceMessages::kNewerVersion, path.c_str());
    if (slot->openResult == kOpenFailed)
        return FormatString(PersistenceMessages::kUnknownError, path.c_str());
    return std::string();
}

bool PersistenceRegistry::RegisterStreamFile(const std::string& name, const std::string& filePath,
                                             uint32_t options)
{
    return RegisterOpenedStream(name,
                                [&](SerializedAssetFile& file)
                                {
                                    // A missing file gives kStreamNotOpened, so
                                    // RegisterOpenedStream releases the file without recording an
                                    // open result.
                                    if (!IsRegularFile(filePath))
                                        return kStreamNotOpened;
                                    return file.Open(filePath, kReadCacheSize, kMemBaseObject, options);
                                });
}

bool PersistenceRegistry::RegisterStreamFile(const std::string& name, std::unique_ptr<CacheReaderBase> source,
                                             uint32_t options, size_t startOffset, int64_t size)
{
    return RegisterOpenedStream(name,
                                [&](SerializedAssetFile& file)
                                {
                                    // A null source also gives kStreamNotOpened; otherwise the
                                    // source moves into the file.
                                    if (!source)
                                        return kStreamNotOpened;
                                    return file.OpenFromSource(std::move(source), kMemBaseObject, options,
                                                               startOffset, size);
                                });
}

// Both forms: a stream file takes its name's slot for good, opened by the given function.
bool PersistenceRegistry::RegisterOpenedStream(const std::string& name,
                                               const std::function<int(SerializedAssetFile&)>& open)
{
    {
        MutexLock lock(m_RegistryLock);
        int32_t index = InsertPathName(name, true);
        FileSlot& slot = *m_Files[size_t(index)];
        // Fails for any file already open in the slot, including an ordinary file opened from the
        // same path.
        if (slot.file)
        {
            ErrorString("%s", PersistenceMessages::kStreamAlreadyLoaded);
            return false;
        }
        auto* file = new SerializedAssetFile();
        int result = open(*file);
        if (result == kStreamNotOpened)
        {
            file->Release();
            return false;
        }
        // Reached only when the open function really tried to open something; kStreamNotOpened
        // leaves the slot's previous openResult in place.
        slot.openResult = ToOpenResult(result);
        if (result != SerializedAssetFile::kOpenSucceeded)
        {
            file->Release();
            return false;
        }
        file->SetPointerRemapper(this);
        slot.file = file;
        // isStream keeps UnloadUnusedSerializedFiles and CloseSerializedFile from closing the
        // stream; only UnloadStreamFile does that.
        slot.isStream = true;
        BuildFileIDRemapLocked(index);
    }
    // The name is entered under m_StreamLock only after the registry lock is released, so the two
    // locks are never held together here.
    MutexLock streams(m_StreamLock);
    m_StreamNames.insert(name);
    return true;
}

bool PersistenceRegistry::IsStreamFile(const std::string& name)
{
    MutexLock streams(m_StreamLock);
    return m_StreamNames.count(name) != 0;
}

bool PersistenceRegistry::UnloadStreamFile(const std::string& name)
{
    {
        MutexLock streams(m_StreamLock);
        // The name is removed first. When the slot is no longer a stream, nothing is closed but
        // true is still returned.
        if (!m_StreamNames.erase(name))
            return false;
    }
    MutexLock lock(m_RegistryLock);
    int32_t index = InsertPathName(name, false);
    if (index >= 0 && m_Files[size_t(index)]->isStream)
        CloseFileLocked(index);
    return true;
}

bool PersistenceRegistry::CloseSerializedFile(const std::string& path, bool dropRemovedObjects)
{
    MutexLock lock(m_RegistryLock);
    // Returns false for an unknown path, a stream file, or a file that is not open.
    int32_t index = InsertPathName(path, false);
    if (index < 0)
        return false;
    FileSlot& slot = *m_Files[size_t(index)];
    if (slot.isStream)
        return false;
    // The removed-object list is dropped even when the file is not open, as long as it is not a
    // stream.
    if (dropRemovedObjects)
        slot.removedObjects.reset();
    if (!slot.file)
        return false;
    CloseFileLocked(index);
    return true;
}

void PersistenceRegistry::UnloadUnusedSerializedFiles()
{
    int closed = 0;
    int stillOpen = 0;
    {
        MutexLock lock(m_RegistryLock);
        for (size_t i = 0; i < m_Files.size(); ++i)
        {
            FileSlot& slot = *m_Files[i];
            if (!slot.file)
                continue;
            // Stream files and files with a non-empty removed-object list stay open and are
            // counted; every other open file is closed.
            if (slot.isStream || (slot.removedObjects && !slot.removedObjects->empty()))
            {
                ++stillOpen;
                continue;
            }
            CloseFileLocked(int32_t(i));
            ++closed;
        }
    }
    // The counts are printed after the lock has been released.
    ConsolePrint(PersistenceMessages::kUnloadUnused, closed, stillOpen);
}

bool PersistenceRegistry::ForgetFileIdentifiers(const std::string& path)
{
    MutexLock lock(m_RegistryLock);
    int32_t index = InsertPathName(path, false);
    if (index < 0)
        return false;
    // Erases all instance-ID mappings of the file. A false result from the remapper is reported,
    // but the call still returns true.
    if (!RemapperLocked().EraseFile(index))
        ErrorString("%s", PersistenceMessages::kRemapperDisagrees);
    return true;
}

std::vector<int64_t> PersistenceRegistry::ListPathIDsLocked(int32_t index)
{
    // Path IDs in the file's object order, without removed ones; empty when the file cannot open.
    std::vector<int64_t> pathIDs;
    FileSlot* slot = OpenSerializedFileLocked(index);
    if (!slot || !slot->file)
        return pathIDs;
    const std::vector<ObjectInfo>& objects = slot->file->GetObjects();
    pathIDs.reserve(objects.size());
    for (const ObjectInfo& info : objects)
        if (!IsRemovedLocked(index, info.pathID))
            pathIDs.push_back(info.pathID);
    return pathIDs;
}

std::set<int32_t> PersistenceRegistry::GetInstanceIDsOfFile(const std::string& path)
{
    MutexLock lock(m_RegistryLock);
    // The path is entered when it is new; the std::set returns the IDs sorted.
    int32_t index = InsertPathName(path, true);
    std::set<int32_t> ids;
    for (int64_t pathID : ListPathIDsLocked(index))
        ids.insert(RemapperLocked().InstanceIDFor(ObjectLocation{index, pathID}));
    return ids;
}

std::vector<int64_t> PersistenceRegistry::GetPathIDsOfFile(const std::string& path)
{
    MutexLock lock(m_RegistryLock);
    return ListPathIDsLocked(InsertPathName(path, true));
}

// ---------------------------------------------------------------------------------------------------------
// Instance IDs

int32_t PersistenceRegistry::InstanceIDFor(const ObjectLocation& location)
{
    MutexLock lock(m_RegistryLock);
    // An index outside m_Paths gives 0 without touching the remapper, whereas the path overload
    // enters the path instead.
    if (location.serializedFileIndex < 0 || size_t(location.serializedFileIndex) >= m_Paths.size())
        return 0;
    return RemapperLocked().InstanceIDFor(location);
}

int32_t PersistenceRegistry::InstanceIDFor(const std::string& path, int64_t pathID)
{
    MutexLock lock(m_RegistryLock);
    return RemapperLocked().InstanceIDFor(ObjectLocation{InsertPathName(path, true), pathID});
}

bool PersistenceRegistry::LocationOf(int32_t instanceID, ObjectLocation& location)
{
    MutexLock lock(m_RegistryLock);
    return RemapperLocked().LocationOf(instanceID, location);
}

int32_t PersistenceRegistry::FileIDToInstanceIDInFileLocked(int32_t index, int32_t fileID, int64_t pathID)
{
    // pathID 0 is a null reference and gives 0. fileID 0 refers to the file at index; any other ID
    // goes through that file's toGlobal, and an unknown one gives 0. Example: file 5 with toGlobal
    // {(1,7)} maps (1, 42) to the instance ID of {7, 42}.
    if (pathID == 0 || index < 0 || size_t(index) >= m_Files.size())
        return 0;
    int32_t target = index;
    if (fileID != 0)
    {
        const std::pair<int32_t, int32_t>* entry = FindSorted(m_FileIDRemaps[size_t(index)].toGlobal, fileID);
        if (!entry)
            return 0;
        target = entry->second;
    }
    return RemapperLocked().InstanceIDFor(ObjectLocation{target, pathID});
}

int32_t PersistenceRegistry::FileIDToInstanceID(int32_t fileID, int64_t pathID)
{
    MutexLock lock(m_RegistryLock);
    // Resolved relative to m_LoadingFileIndex, which ReadEntryLocked and ReloadFromDisk set around
    // each ReadObject; at -1 the range check gives 0.
    return FileIDToInstanceIDInFileLocked(m_LoadingFileIndex, fileID, pathID);
}

void PersistenceRegistry::InstanceIDToFileID(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    MutexLock lock(m_RegistryLock);
    // The inverse lookup, used for writing and relative to m_WritingFileIndex. Both outputs stay 0
    // for ID 0, an unknown ID, or when no file is being written.
    fileID = 0;
    pathID = 0;
    ObjectLocation location;
    if (instanceID == 0 || !RemapperLocked().LocationOf(instanceID, location))
        return;
    int32_t writing = m_WritingFileIndex;
    if (writing < 0 || size_t(writing) >= m_FileIDRemaps.size())
        return;
    // An object inside the file being written gets file ID 0.
    if (location.serializedFileIndex == writing)
    {
        pathID = location.pathID;
        return;
    }
    FileIDRemap& remap = m_FileIDRemaps[size_t(writing)];
    if (const std::pair<int32_t, int32_t>* entry = FindSorted(remap.toLocal, location.serializedFileIndex))
    {
        fileID = entry->second;
        pathID = location.pathID;
        return;
    }
    // A new external of the file being written: the new count of externals is its local file ID.
    int32_t local = int32_t(remap.toGlobal.size()) + 1;
    InsertSorted(remap.toGlobal, local, location.serializedFileIndex);
    InsertSorted(remap.toLocal, location.serializedFileIndex, local);
    // The writer gets the new external, so its externals list stays in step with toGlobal; without
    // a writer only the remap grows.
    if (m_Writer)
    {
        FileReference reference;
        reference.pathName = m_Paths[size_t(location.serializedFileIndex)];
        m_Writer->AddExternal(reference);
    }
    fileID = local;
    pathID = location.pathID;
}

void PersistenceRegistry::BeginWritingFile(int32_t serializedFileIndex, SerializedFileWriter* writer)
{
    // Held until EndWritingFile: one file is written at a time, by one thread.
    m_RegistryLock.Lock();
    // EndWritingFile must follow on the same thread, since it releases the lock taken here.
    m_WritingFileIndex = serializedFileIndex;
    m_Writer = writer;
}

void PersistenceRegistry::EndWritingFile()
{
    m_WritingFileIndex = -1;
    m_Writer = nullptr;
    m_RegistryLock.Unlock();
}

bool PersistenceRegistry::IsObjectAvailable(int32_t instanceID)
{
    // True only when the ID has a location whose file opens, holds the object and has not removed
    // it, and whose class has a factory and is not abstract; live objects are not consulted.
    if (instanceID == 0)
        return false;
    MutexLock lock(m_RegistryLock);
    ObjectLocation location;
    if (!RemapperLocked().LocationOf(instanceID, location))
        return false;
    SerializedAssetFile* file = GetFileForLocked(location.serializedFileIndex, location.pathID);
    if (!file)
        return false;
    int32_t classID = 0;
    MemoryLabel label;
    if (!file->GetObjectInfo(location.pathID, classID, nullptr, label))
        return false;
    const ClassInfo* info = GetClassInfo(classID);
    return info && info->factory && !info->isAbstract;
}

int32_t PersistenceRegistry::GetClassIDOfInstance(int32_t instanceID)
{
    if (instanceID == 0)
        return -1;
    {
        // Live objects are checked first, then pending ones, then the file's object table; -1 when
        // none of them knows the ID. The map lock is released before the registry lock is taken,
        // which keeps the lock order.
        MutexLock map(GetObjectMapLock());
        if (Object* object = GetObjectIDMap().Find(instanceID))
            return object->GetClassID();
    }
    MutexLock lock(m_RegistryLock);
    {
        MutexLock integration(m_IntegrationLock);
        // Each pending entry holds an object, because ProduceLocked inserts only after creation
        // succeeds.
        if (const PendingLoad* entry = m_Pending.Find(instanceID))
            return entry->object->GetClassID();
    }
    ObjectLocation location;
    if (!RemapperLocked().LocationOf(instanceID, location))
        return -1;
    FileSlot* slot = OpenSerializedFileLocked(location.serializedFileIndex);
    int32_t classID = -1;
    MemoryLabel label;
    if (!slot || !slot->file || !slot->file->GetObjectInfo(location.pathID, classID, nullptr, label))
        return -1;
    return classID;
}

int32_t PersistenceRegistry::GetHighestInstanceID()
{
    MutexLock lock(m_RegistryLock);
    return RemapperLocked().GetHighestInstanceID();
}

void PersistenceRegistry::RaiseHighestInstanceID(int32_t atLeast)
{
    MutexLock lock(m_RegistryLock);
    RemapperLocked().RaiseHighestInstanceID(atLeast);
}

bool PersistenceRegistry::IsPreallocating()
{
    MutexLock lock(m_RegistryLock);
    return RemapperLocked().IsPreallocating();
}

int32_t PersistenceRegistry::GetPreallocBase()
{
    MutexLock lock(m_RegistryLock);
    return RemapperLocked().GetPreallocBase();
}

// ---------------------------------------------------------------------------------------------------------
// Loading

bool PersistenceRegistry::IsLive(int32_t instanceID)
{
    // Takes only the object-map lock.
    MutexLock map(GetObjectMapLock());
    return GetObjectIDMap().Find(instanceID) != nullptr;
}

Object* PersistenceRegistry::ProduceLocked(int32_t instanceID, const ObjectLocation& location,
                                           SerializedAssetFile& file, bool synchronous)
{
    // A pending object is returned as it is, and marked as requested here when the request is
    // synchronous. Otherwise a deferred, unregistered object is created from the file's object
    // info and entered as unread; nothing is read here.
    MutexLock integration(m_IntegrationLock);
    if (PendingLoad* entry = m_Pending.Find(instanceID))
    {
        if (synchronous)
            entry->requestedHere = true;
        return entry->object;
    }
    int32_t classID = 0;
    ScriptTypeReference script;
    MemoryLabel label = kMemBaseObject;
    if (!file.GetObjectInfo(location.pathID, classID, &script, label))
        return nullptr;
    Object* object = CreateObjectOfClass(classID, instanceID, label, CreationMode::Deferred);
    if (!object)
    {
        ErrorString(PersistenceMessages::kCouldNotProduceClass, classID);
        return nullptr;
    }
    // The script ID is resolved relative to the object's own file. The script object comes from
    // the pending or live objects and is dropped unless it derives from MonoScript; the binding
    // still runs with the ID when the object is missing.
    if (classID == kMonoBehaviourClassIDValue && script.localIdentifier != 0)
    {
        int32_t scriptID = FileIDToInstanceIDInFileLocked(location.serializedFileIndex, script.fileIndex,
                                                          script.localIdentifier);
        Object* scriptObject = nullptr;
        if (scriptID != 0)
        {
            if (const PendingLoad* pending = m_Pending.Find(scriptID))
                scriptObject = pending->object;
            else
            {
                MutexLock map(GetObjectMapLock());
                scriptObject = GetObjectIDMap().Find(scriptID);
            }
        }
        if (scriptObject && !IsObjectDerivedFrom(scriptObject, kMonoScriptClassID))
            scriptObject = nullptr;
        if (scriptID != 0 && gScriptBinding)
            gScriptBinding(*object, scriptID, scriptObject);
    }
    PendingLoad entry;
    entry.instanceID = instanceID;
    entry.object = object;
    entry.requestedHere = synchronous;
    m_Pending.Insert(entry);
    return object;
}

void PersistenceRegistry::MarkReadLocked(int32_t instanceID, const TypeTree* tree, bool converted,
                                         SerializedAssetFile* file)
{
    // IDs that are not pending are ignored. PrepareLoadedData runs only after a read from a file,
    // so an entry marked without a file keeps its defaults.
    MutexLock integration(m_IntegrationLock);
    PendingLoad* entry = m_Pending.Find(instanceID);
    if (!entry)
        return;
    if (file)
        entry->object->PrepareLoadedData();
    entry->readDone = true;
    entry->convertedRead = converted;
    // Only the first tree is kept. The owning file is retained because the tree belongs to it;
    // ReleaseEntry or the destructor drops that retain.
    if (tree && file && !entry->typeTreeOwner)
    {
        file->Retain();
        entry->typeTree = tree;
        entry->typeTreeOwner = file;
    }
}

void PersistenceRegistry::ReadEntryLocked(int32_t instanceID, Object& object, const ObjectLocation& location,
                                          SerializedAssetFile& file)
{
    // The previous index is restored afterwards, so a surrounding read resolves its remaining
    // references against its own file.
    int32_t previous = m_LoadingFileIndex;
    m_LoadingFileIndex = location.serializedFileIndex;
    const TypeTree* tree = nullptr;
    bool converted = false;
    // Always read as on the loading thread: references that resolve at once (ImmediatePtr) go through
    // LoadObjectThreaded, which produces their objects for the completion step instead of recursing.
    file.ReadObject(location.pathID, CreationMode::Deferred, true, &tree, &converted, object);
    m_LoadingFileIndex = previous;
    // A tree is recorded only for a converted read.
    MarkReadLocked(instanceID, converted ? tree : nullptr, converted, &file);
}

Object* PersistenceRegistry::ReadObjectLocked(int32_t instanceID, bool synchronous)
{
    {
        // An entry that is already read, or that a synchronous request holds, is returned without
        // reading, because that request reads it itself. A threaded entry that nobody has
        // requested is read here.
        MutexLock integration(m_IntegrationLock);
        if (const PendingLoad* entry = m_Pending.Find(instanceID))
            if (entry->requestedHere || entry->readDone)
                return entry->object;
    }
    ObjectLocation location;
    SerializedAssetFile* file = nullptr;
    Object* object = ProduceFromFileLocked(instanceID, synchronous, location, file);
    if (!object)
        return nullptr;
    ReadEntryLocked(instanceID, *object, location, *file);
    return object;
}

Object* PersistenceRegistry::ProduceFromFileLocked(int32_t instanceID, bool synchronous,
                                                   ObjectLocation& location, SerializedAssetFile*& file)
{
    // Null when the ID has no location, or when its file cannot open, lacks the object, or removed
    // it.
    if (!RemapperLocked().LocationOf(instanceID, location))
        return nullptr;
    file = GetFileForLocked(location.serializedFileIndex, location.pathID);
    if (!file)
        return nullptr;
    return ProduceLocked(instanceID, location, *file, synchronous);
}

void PersistenceRegistry::CompleteUnreadObjects()
{
    // Reading can produce further unread entries through LoadObjectThreaded, so the pass repeats
    // until none is left or loading is aborted. IDs are gathered under the integration lock alone,
    // then read under the registry lock.
    for (;;)
    {
        if (GetAbortLoading())
        {
            // Wait for a read in progress on another thread to finish before anything is integrated.
            MutexLock registry(m_RegistryLock);
            return;
        }
        std::vector<int32_t> unread;
        {
            MutexLock integration(m_IntegrationLock);
            m_Pending.ForEach(
                [&](PendingLoad& entry)
                {
                    if (!entry.readDone)
                        unread.push_back(entry.instanceID);
                });
        }
        if (unread.empty())
            return;
        MutexLock registry(m_RegistryLock);
        for (int32_t id : unread)
        {
            if (GetAbortLoading())
                break;
            Object* object = nullptr;
            {
                MutexLock integration(m_IntegrationLock);
                PendingLoad* entry = m_Pending.Find(id);
                if (!entry || entry->readDone)
                    continue;
                // Marked as requested before the read, so ReadObjectLocked on another path does
                // not read it again.
                entry->requestedHere = true;
                object = entry->object;
            }
            ObjectLocation location;
            SerializedAssetFile* file = nullptr;
            if (RemapperLocked().LocationOf(id, location))
                file = GetFileForLocked(location.serializedFileIndex, location.pathID);
            if (file)
                ReadEntryLocked(id, *object, location, *file);
            else
                // The object can no longer be read (its file went away); it keeps its defaults, since
                // objects read before may already point at it.
                MarkReadLocked(id, nullptr, false, nullptr);
        }
    }
}

void PersistenceRegistry::PublishProgress(ProgressRecord* progress)
{
    if (!progress)
        return;
    // done is capped at total. Example: weight 0.5 with done 3 of total 4 gives 0.375; a total of
    // 0 gives the full weight.
    if (progress->done < progress->total)
        ++progress->done;
    float value = progress->total > 0 ? progress->weight * float(progress->done) / float(progress->total)
                                      : progress->weight;
    if (progress->progress)
        *progress->progress = value;
    if (progress->sharedProgress)
        progress->sharedProgress->store(value, std::memory_order_relaxed);
}

// Creates the object of a batch load (unless it exists) and reads it, unless another load already did.
void PersistenceRegistry::ProduceAndReadLocked(int32_t id, const ObjectLocation& location,
                                               SerializedAssetFile& file, ProgressRecord* progress)
{
    // A synchronous produce, so the entry is marked as requested here. The callbacks run only
    // after a read done here, not for an entry that another load had already read.
    Object* object = ProduceLocked(id, location, file, true);
    if (!object)
        return;
    {
        MutexLock integration(m_IntegrationLock);
        const PendingLoad* entry = m_Pending.Find(id);
        if (entry && entry->readDone)
            return;
    }
    ReadEntryLocked(id, *object, location, file);
    if (progress)
        for (const auto& callback : progress->callbacks)
            callback.first(*object, callback.second);
}

Object* PersistenceRegistry::LoadObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    m_IntegrationLock.Lock();
    const PendingLoad* pending = m_Pending.Find(instanceID);
    // Only readDone is copied out, because the entry pointer is valid only while the lock is held.
    bool readDone = pending && pending->readDone;
    m_IntegrationLock.Unlock();
    if (readDone)
        return IntegrateThreadedObject(instanceID);

    MutexLock registry(m_RegistryLock);
    // Refused while a file read is in progress on this registry, that is, when this call comes
    // from inside a read.
    if (m_LoadingFileIndex != -1)
    {
        ErrorString("%s", PersistenceMessages::kRecursiveSerialization);
        return nullptr;
    }
    {
        MutexLock map(GetObjectMapLock());
        if (Object* live = GetObjectIDMap().Find(instanceID))
            return live;
    }
    // Read synchronously, then every pending entry is integrated, including those its references
    // produced.
    Object* object = ReadObjectLocked(instanceID, true);
    if (!object)
        return nullptr;
    IntegrateAllThreadedObjects();
    // An awake call may have destroyed it again.
    return FindLoadedObject(instanceID);
}

Object* PersistenceRegistry::LoadObjectThreaded(int32_t instanceID)
{
    // For the loading thread: returns a live or pending object, or else creates an unread pending
    // object for the completion step. The first check runs without the registry lock as a fast
    // path.
    if (instanceID == 0)
        return nullptr;
    {
        MutexLock integration(m_IntegrationLock);
        {
            MutexLock map(GetObjectMapLock());
            if (Object* live = GetObjectIDMap().Find(instanceID))
                return live;
        }
        if (const PendingLoad* entry = m_Pending.Find(instanceID))
            return entry->object;
    }
    // Negative IDs are never produced from files.
    if (instanceID < 0)
        return nullptr;
    // Taken in the registry's order; the state is checked again under both.
    MutexLock registry(m_RegistryLock);
    MutexLock integration(m_IntegrationLock);
    {
        MutexLock map(GetObjectMapLock());
        if (Object* live = GetObjectIDMap().Find(instanceID))
            return live;
    }
    if (const PendingLoad* entry = m_Pending.Find(instanceID))
        return entry->object;
    ObjectLocation location;
    SerializedAssetFile* file = nullptr;
    return ProduceFromFileLocked(instanceID, false, location, file);
}

void PersistenceRegistry::LoadObjects(const std::vector<int32_t>& instanceIDs, ProgressRecord* progress)
{
    {
        MutexLock registry(m_RegistryLock);
        std::vector<int32_t> list;
        list.reserve(instanceIDs.size());
        {
            MutexLock integration(m_IntegrationLock);
            // IDs that are already pending are skipped entirely, with no progress step.
            for (int32_t id : instanceIDs)
                if (!m_Pending.Find(id))
                    list.push_back(id);
        }
        for (int32_t id : list)
        {
            if (GetAbortLoading())
                break;
            // Each remaining ID advances progress once, even when it is then skipped.
            PublishProgress(progress);
            if (id == 0)
                continue;
            ObjectLocation location;
            if (!RemapperLocked().LocationOf(id, location))
                continue;
            SerializedAssetFile* file = GetFileForLocked(location.serializedFileIndex, location.pathID);
            // A live object is not read again.
            if (!file || IsLive(id))
                continue;
            ProduceAndReadLocked(id, location, *file, progress);
        }
        // References are completed under the registry lock; integration is left to the caller.
        CompleteUnreadObjects();
    }
}

bool PersistenceRegistry::LoadFileCompletely(const std::string& path, ProgressRecord* progress,
                                             bool preallocate, const std::vector<int64_t>* onlyPathIDs,
                                             std::vector<std::pair<int64_t, int32_t>>* loadedIDs)
{
    MutexLock registry(m_RegistryLock);
    int32_t index = InsertPathName(path, true);
    FileSlot* slot = OpenSerializedFileLocked(index);
    // Returns true only when the file cannot be opened; every other outcome, an abort included,
    // returns false.
    if (!slot || !slot->file)
        return true;

    std::vector<int64_t> pathIDs = ListPathIDsLocked(index);
    if (onlyPathIDs)
    {
        // A sorted copy of the wanted IDs, for binary_search; the filtered list keeps the file's
        // order.
        std::vector<int64_t> wanted(*onlyPathIDs);
        std::sort(wanted.begin(), wanted.end());
        pathIDs.erase(std::remove_if(pathIDs.begin(), pathIDs.end(),
                                     [&](int64_t id)
                                     { return !std::binary_search(wanted.begin(), wanted.end(), id); }),
                      pathIDs.end());
    }
    // Progress total grows by the objects to be visited, so several files can share one record.
    if (progress)
        progress->total += int32_t(pathIDs.size());

    bool preallocated = false;
    // Preallocation starts only when none is running, and it lasts through the reads and the
    // completion; it is ended only if it was begun here.
    if (preallocate && !RemapperLocked().IsPreallocating())
    {
        int64_t highest = 0;
        for (int64_t id : pathIDs)
            highest = std::max(highest, id);
        // Path IDs that do not fit the positive ID range fall back to ordinary IDs.
        if (RemapperLocked().CanPreallocate(highest))
        {
            RemapperLocked().BeginPreallocation(index, highest);
            preallocated = true;
        }
    }

    for (int64_t pathID : pathIDs)
    {
        if (GetAbortLoading())
            break;
        PublishProgress(progress);
        ObjectLocation location{index, pathID};
        int32_t id = RemapperLocked().InstanceIDFor(location);
        // Every visited path ID is recorded, live objects included.
        if (loadedIDs)
            loadedIDs->emplace_back(pathID, id);
        if (IsLive(id))
            continue;
        // Looked up per object: a progress callback may have closed the file.
        SerializedAssetFile* file = GetFileForLocked(index, pathID);
        if (!file)
            continue;
        ProduceAndReadLocked(id, location, *file, progress);
    }
    m_LoadingFileIndex = -1;
    CompleteUnreadObjects();
    if (preallocated)
        RemapperLocked().EndPreallocation();
    return false;
}

bool PersistenceRegistry::LoadFileCompletelyAndIntegrate(const std::string& path)
{
    // Returns LoadFileCompletely's result, so true means the file failed to open; integration runs
    // while the registry lock is still held.
    MutexLock registry(m_RegistryLock);
    bool failed = LoadFileCompletely(path, nullptr, false);
    IntegrateAllThreadedObjects();
    return failed;
}

void PersistenceRegistry::IntegrateAllThreadedObjects()
{
    for (;;)
    {
        // Each round completes unread entries, moves every entry into awake queues, and empties
        // the table under the integration lock, then registers and awakes them outside the lock.
        // Awake calls may load more objects, so it loops until the table is empty.
        CompleteUnreadObjects();
        AwakeQueues queues;
        {
            MutexLock integration(m_IntegrationLock);
            if (m_Pending.Empty())
                return;
            bool unread = false;
            // After an abort the check is skipped, and unread entries are integrated as they are.
            if (!GetAbortLoading())
                m_Pending.ForEach([&](PendingLoad& entry) { unread = unread || !entry.readDone; });
            // Produced by another thread after the completion step: complete again.
            if (unread)
                continue;
            m_Pending.ForEach([&](PendingLoad& entry) { queues.Add(entry); });
            m_Pending.Reset();
        }
        // Registration comes before any awake, so awake code can find every object of the round by
        // its ID.
        queues.RegisterAllInObjectIDMap();
        queues.AwakeAll(kAwakeLoadFromFile);
    }
}

void PersistenceRegistry::ReleaseEntry(PendingLoad& entry)
{
    // Fields are cleared, so a second call does nothing.
    if (entry.typeTreeOwner)
        entry.typeTreeOwner->Release();
    entry.typeTreeOwner = nullptr;
    entry.typeTree = nullptr;
}

Object* PersistenceRegistry::IntegrateThreadedObject(int32_t instanceID)
{
    PendingLoad entry;
    {
        // Returns null while the object is unread, and FindLoadedObject's result when it is not
        // pending. It is registered before the lock is released, so the ID is never missing from
        // both the table and the map; the release and the awake run after the unlock.
        MutexLock integration(m_IntegrationLock);
        PendingLoad* pending = m_Pending.Find(instanceID);
        if (!pending)
            return FindLoadedObject(instanceID);
        if (!pending->readDone)
            return nullptr;
        entry = *pending;
        m_Pending.Erase(instanceID);
        RegisterObjectWithInstanceID(entry.object, true);
    }
    ReleaseEntry(entry);
    entry.object->AwakeAfterLoad(kAwakeLoadFromFile);
    return FindLoadedObject(instanceID);
}

bool PersistenceRegistry::TryIntegrateThreadedObject(int32_t instanceID)
{
    // False only when the lock is busy; true even when nothing was integrated.
    if (!m_IntegrationLock.TryLock())
        return false;
    PendingLoad entry;
    bool take = false;
    {
        PendingLoad* pending = m_Pending.Find(instanceID);
        if (pending && pending->readDone)
        {
            entry = *pending;
            m_Pending.Erase(instanceID);
            RegisterObjectWithInstanceID(entry.object, true);
            take = true;
        }
    }
    m_IntegrationLock.Unlock();
    if (take)
    {
        ReleaseEntry(entry);
        entry.object->AwakeAfterLoad(kAwakeLoadFromFile);
    }
    return true;
}

bool PersistenceRegistry::TakePendingObject(int32_t instanceID, PendingLoad& entry)
{
    // Removes the entry without registering the object or releasing its retain; the caller takes
    // over both.
    MutexLock integration(m_IntegrationLock);
    PendingLoad* pending = m_Pending.Find(instanceID);
    if (!pending)
        return false;
    entry = *pending;
    m_Pending.Erase(instanceID);
    return true;
}

bool PersistenceRegistry::IsPending(int32_t instanceID)
{
    MutexLock integration(m_IntegrationLock);
    return m_Pending.Find(instanceID) != nullptr;
}

size_t PersistenceRegistry::GetPendingCount()
{
    MutexLock integration(m_IntegrationLock);
    return m_Pending.Size();
}

std::vector<int32_t> PersistenceRegistry::GetPendingInstanceIDs()
{
    MutexLock integration(m_IntegrationLock);
    std::vector<int32_t> ids;
    m_Pending.ForEach([&](PendingLoad& entry) { ids.push_back(entry.instanceID); });
    return ids;
}

bool PersistenceRegistry::ReloadFromDisk(Object& object)
{
    // Re-reads an existing object in place. The stored class ID must match the object's, and
    // references are resolved relative to the object's file.
    MutexLock registry(m_RegistryLock);
    int32_t id = object.GetInstanceID();
    ObjectLocation location;
    if (id == 0 || !RemapperLocked().LocationOf(id, location))
    {
        ErrorStringObject(id, "%s", PersistenceMessages::kReloadNotOnDisk);
        return false;
    }
    SerializedAssetFile* file = GetFileForLocked(location.serializedFileIndex, location.pathID);
    int32_t classID = -1;
    MemoryLabel label;
    if (!file || !file->GetObjectInfo(location.pathID, classID, nullptr, label) ||
        classID != object.GetClassID())
    {
        ErrorStringObject(id, "%s", PersistenceMessages::kReloadNotFound);
        return false;
    }
    int32_t previous = m_LoadingFileIndex;
    m_LoadingFileIndex = location.serializedFileIndex;
    file->ReadObject(location.pathID, CreationMode::Deferred, true, nullptr, nullptr, object);
    m_LoadingFileIndex = previous;
    object.PrepareLoadedData();
    object.AwakeAfterLoad(kAwakeLoadFromFile);
    IntegrateAllThreadedObjects();
    return true;
}

InstanceIDRemapper& PersistenceRegistry::RemapperLocked()
{
    // Applies queued forgets before returning the remapper; the atomic flag lets most calls skip
    // m_DeferredLock. The caller holds m_RegistryLock.
    if (m_HasDeferredForgets.load(std::memory_order_acquire))
    {
        MutexLock deferred(m_DeferredLock);
        for (int32_t id : m_DeferredForgets)
            m_Remapper.Erase(id);
        m_DeferredForgets.clear();
        // The queue and the flag change only under m_DeferredLock, so a forget queued meanwhile is
        // not lost.
        m_HasDeferredForgets.store(false, std::memory_order_release);
    }
    return m_Remapper;
}

void PersistenceRegistry::ForgetInstanceID(int32_t instanceID)
{
    // The destruction path may hold ObjectMapLock (a destructor destroying further objects) while the
    // loading thread holds registryLock and waits for ObjectMapLock: never wait for registryLock here. A
    // forget that cannot be done at once is done before the remapper's next use.
    if (m_RegistryLock.TryLock())
    {
        RemapperLocked().Erase(instanceID);
        m_RegistryLock.Unlock();
        return;
    }
    MutexLock deferred(m_DeferredLock);
    m_DeferredForgets.push_back(instanceID);
    m_HasDeferredForgets.store(true, std::memory_order_release);
}

void PersistenceRegistry::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    // A live object that is not persistent is left alone; kForget takes no registry lock at all.
    if (instanceID == 0)
        return;
    Object* object = nullptr;
    {
        MutexLock map(GetObjectMapLock());
        object = GetObjectIDMap().Find(instanceID);
    }
    if (object && !object->IsPersistent())
        return;
    if (mode == kForget)
    {
        if (object)
            object->SetIsPersistent(false);
        ForgetInstanceID(instanceID);
        return;
    }
    MutexLock registry(m_RegistryLock);
    ObjectLocation location;
    // kForgetAndRemoveFromFile also records the path ID in the slot, so GetFileForLocked and
    // ListPathIDsLocked no longer offer it; the list survives a close unless CloseSerializedFile
    // drops it. Any other mode only erases the mapping.
    if (mode == kForgetAndRemoveFromFile && RemapperLocked().LocationOf(instanceID, location) &&
        size_t(location.serializedFileIndex) < m_Files.size())
    {
        FileSlot& slot = *m_Files[size_t(location.serializedFileIndex)];
        if (!slot.removedObjects)
            slot.removedObjects = std::make_unique<std::vector<int64_t>>();
        if (std::find(slot.removedObjects->begin(), slot.removedObjects->end(), location.pathID) ==
            slot.removedObjects->end())
            slot.removedObjects->push_back(location.pathID);
    }
    RemapperLocked().Erase(instanceID);
    if (object)
        object->SetIsPersistent(false);
}

void PersistenceRegistry::ObjectIsBeingDestroyed(Object* object)
{
    if (!object || !object->IsPersistent())
        return;
    // The flag is cleared first, so a second call for the same object returns early.
    object->SetIsPersistent(false);
    ForgetInstanceID(object->GetInstanceID());
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide instance

PersistenceRegistry& CreatePersistenceRegistry()
{
    // The first call creates the registry and installs it as the persistence interface; later
    // calls return the same instance.
    if (!gRegistry)
    {
        gRegistry = new PersistenceRegistry();
        SetPersistenceInterface(gRegistry);
    }
    return *gRegistry;
}

void DestroyPersistenceRegistry()
{
    if (!gRegistry)
        return;
    // The interface is cleared only while it still points at this registry.
    if (GetPersistenceInterface() == gRegistry)
        SetPersistenceInterface(nullptr);
    delete gRegistry;
    gRegistry = nullptr;
}

PersistenceRegistry& GetPersistenceRegistry()
{
    // Requires a prior CreatePersistenceRegistry; GetPersistenceRegistryPtr returns null instead.
    return *gRegistry;
}

PersistenceRegistry* GetPersistenceRegistryPtr()
{
    return gRegistry;
}
