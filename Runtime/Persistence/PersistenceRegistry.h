#pragma once
#include <functional>
// The one process-wide owner of everything that ties live objects to serialized files: the path
// table, the lazily opened files with their external-file remaps, the instance IDs of objects that live in
// files, the table of objects read but not yet integrated, and the awake-after-load calls of freshly loaded
// objects in a fixed order.
//
// Locks (all recursive): registryLock guards the path table, the file slots, the FileIDRemaps, the
// remapper and every read of object data; integrationLock guards the PendingLoadTable; streamLock guards
// the set of stream names. Readers take registryLock before integrationLock; nothing takes them the other
// way round (LoadObject and LoadObjectThreaded release integrationLock before taking registryLock).
// ObjectMapLock is taken last, inside either. streamLock is taken alone.
#include "Core/Object/PersistenceInterface.h"
#include "Core/Threads/Mutex.h"
#include "Persistence/AwakeQueues.h"
#include "Persistence/InstanceIDRemapper.h"
#include "Persistence/PendingLoadTable.h"
#include "Serialization/Visitors/PersistentPointerRemapper.h"
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CacheReaderBase;
class Object;
class SerializedAssetFile;
class SerializedFileWriter;

// Called with each object of a long load after it has been read.
using LoadedObjectCallback = void (*)(Object& object, void* userData);

// Passed to the long loads. `progress` (may be null) receives weight * done / total (weight when the total
// is 0) after each object is counted; `sharedProgress` (may be null) receives the same value for readers on
// other threads (a background operation's progress, polled by the main thread).
struct ProgressRecord
{
    float* progress = nullptr;
    std::atomic<float>* sharedProgress = nullptr;
    float weight = 1.0f;
    int32_t total = 0;
    int32_t done = 0;
    std::vector<std::pair<LoadedObjectCallback, void*>> callbacks;
};

// Binds a script behaviour to its script's class before its data is read (the script runtime installs
// it). `script` is the MonoScript object (pending or live) named by the behaviour's m_Script
// reference, or null when that target is missing or not a script; `scriptInstanceID` is the reference's
// instance ID either way. Without a function nothing is bound.
using ScriptBindingFunction = void (*)(Object& behaviour, int32_t scriptInstanceID, Object* script);

class PersistenceRegistry : public PersistenceInterface, public PersistentPointerRemapper
{
public:
    enum OpenResult : int32_t
    {
        kOpenSucceeded = 0,
        kOpenNewerVersion = 1,
        kOpenFailed = -1,
    };

    // Per file index.
    struct FileSlot
    {
        SerializedAssetFile* file = nullptr; // null while the file is not open
        int64_t highestPathID = 0;           // kept across close and reopen
        // Objects destroyed together with their place in the file; created on first use.
        std::unique_ptr<std::vector<int64_t>> removedObjects;
        int32_t openResult = kOpenSucceeded; // of the last open attempt
        bool isStream = false;               // registered with RegisterStreamFile; never closed as unused
        // The companion resource streams handed to the file: ".resG" (0) and ".res" (1).
        std::unique_ptr<CacheReaderBase> resourceStreams[2];
    };

    // Pairs sorted by their first element: (local file ID, file index) and (file index, local file ID).
    struct FileIDRemap
    {
        std::vector<std::pair<int32_t, int32_t>> toGlobal;
        std::vector<std::pair<int32_t, int32_t>> toLocal;
    };

    PersistenceRegistry();
    ~PersistenceRegistry() override;
    PersistenceRegistry(const PersistenceRegistry&) = delete;
    PersistenceRegistry& operator=(const PersistenceRegistry&) = delete;

    // ---- Paths and files ----

    // Index of the path (compared with ASCII A-Z folded to lower case); with `create` a new path is
    // appended with an empty file slot and remap. -1 when absent and not created.
    int32_t InsertPathName(const std::string& path, bool create = true);
    // The path as first given; empty for an unknown index.
    std::string GetPathName(int32_t serializedFileIndex);
    int32_t GetPathCount();

    // Registers name -> target (names compared with ASCII case folding). A name already present keeps its old
    // target; an empty target removes the name.
    void SetPathRemap(const std::string& name, const std::string& target);
    // The remap target of a registered name, otherwise the path made absolute against the current directory.
    std::string ResolvePath(const std::string& path);

    // Opens the file lazily (see the class comment); the slot's `file` stays null when the path
    // is empty, no regular file exists there, or the open failed. Null for an unknown index.
    FileSlot* OpenSerializedFile(int32_t serializedFileIndex);
    // The open file of an index (opening it when needed), or null.
    SerializedAssetFile* GetSerializedFile(int32_t serializedFileIndex);
    // Whether the file of the index is open at the moment (never opens it).
    bool IsFileOpen(int32_t serializedFileIndex);
    int64_t GetHighestPathID(int32_t serializedFileIndex);
    // Copy of the file's remap (empty for an unknown index).
    FileIDRemap GetFileIDRemap(int32_t serializedFileIndex);

    // The error text of the path's last open attempt (opening the file first when it was not tried yet):
    // the newer-version text, the unknown-error text, or "" (also for a file that does not exist).
    std::string GetLoadError(const std::string& path);

    // Opens the file at filePath as the serialized file `name` (files inside archives and bundles). False
    // after "Tryng to load a stream which is already loaded." when `name` is open already, and when the
    // file cannot be opened. A stream file is never closed by UnloadUnusedSerializedFiles.
    bool RegisterStreamFile(const std::string& name, const std::string& filePath, uint32_t options = 0);
    // The same over a source the caller supplies (an archive member, bytes in memory); start/size select the
    // file inside the source (size -1: to its end).
    bool RegisterStreamFile(const std::string& name, std::unique_ptr<CacheReaderBase> source,
                            uint32_t options = 0, size_t startOffset = 0, int64_t size = -1);
    bool IsStreamFile(const std::string& name);
    // Closes a stream file and forgets its name (the bundle that provided it is going away). False when the
    // name is not a registered stream.
    bool UnloadStreamFile(const std::string& name);

    // Closes the file of the path when it is open and not a stream file; with dropRemovedObjects its list of
    // removed objects is dropped too (scene loading closes scene files after loading). Returns whether it
    // closed.
    bool CloseSerializedFile(const std::string& path, bool dropRemovedObjects);
    // Closes every open file that is not a stream file and has no removed objects, then prints
    // "Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n".
    void UnloadUnusedSerializedFiles();
    // Erases every instance-ID mapping of the file; false when the path is not known.
    bool ForgetFileIdentifiers(const std::string& path);
    // The IDs of all objects of the file that are not removed (created when new); empty when the file
    // cannot be opened.
    std::set<int32_t> GetInstanceIDsOfFile(const std::string& path);
    // The path IDs of the file's objects in file order, without the removed ones.
    std::vector<int64_t> GetPathIDsOfFile(const std::string& path);

    // ---- Instance IDs ----

    int32_t InstanceIDFor(const ObjectLocation& location);
    int32_t InstanceIDFor(const std::string& path, int64_t pathID);
    bool LocationOf(int32_t instanceID, ObjectLocation& location);
    // Relative to the file being read (loadingFileIndex): file ID 0 is that file, n > 0 its external n - 1.
    // Path ID 0 and unknown file IDs give 0. Creates the ID when new; never loads.
    int32_t FileIDToInstanceID(int32_t fileID, int64_t pathID);
    // Relative to the file being written (writingFileIndex); adds the target's file as a new external of
    // the file being written when needed. (0, 0) for 0 and for IDs without a location.
    void InstanceIDToFileID(int32_t instanceID, int32_t& fileID, int64_t& pathID);
    // The ID has a location, its file opens and holds the path ID, the object is not removed, and its class
    // is registered and not abstract.
    bool IsObjectAvailable(int32_t instanceID);
    // From the live (or pending) object, else from the file's object table; -1 when unknown.
    int32_t GetClassIDOfInstance(int32_t instanceID);

    int32_t GetHighestInstanceID();
    // The global-manager loading raises the counter to 10000 after the managers.
    void RaiseHighestInstanceID(int32_t atLeast);
    bool IsPreallocating();
    int32_t GetPreallocBase();

    // The file whose object is being read (-1 when none): the context of file ID 0 and the recursion guard.
    int32_t GetLoadingFileIndex() const { return m_LoadingFileIndex; }
    // The file that PPtrs are written relative to (-1 when none). The externals added while writing are
    // also added to `writer` when given.
    void BeginWritingFile(int32_t serializedFileIndex, SerializedFileWriter* writer = nullptr);
    void EndWritingFile();

    // ---- Loading ----

    // Main thread, synchronous: reads the object, then integrates everything pending. Null when the
    // object cannot be loaded, and (after the recursion message) while an object is being read.
    Object* LoadObject(int32_t instanceID) override;
    // The loading thread's PPtr dereference: the live object, the pending one (read or not), or a freshly
    // produced one that the completion step reads later.
    Object* LoadObjectThreaded(int32_t instanceID);
    // Reads the objects in list order (skipping pending, live, null and unavailable ones), then completes.
    void LoadObjects(const std::vector<int32_t>& instanceIDs, ProgressRecord* progress = nullptr);
    // Reads every object of the file in file order (or only the path IDs listed in `onlyPathIDs`); with
    // preallocate the instance IDs are preallocBase + 2 * path ID. `loadedIDs` (may be null) receives the
    // (path ID, instance ID) of every object the load covered, in file order: the preallocated IDs are gone
    // from the remapper once the call returns, so this is the only way to know them. Returns true on failure
    // (the file cannot be opened).
    bool LoadFileCompletely(const std::string& path, ProgressRecord* progress = nullptr,
                            bool preallocate = false, const std::vector<int64_t>* onlyPathIDs = nullptr,
                            std::vector<std::pair<int64_t, int32_t>>* loadedIDs = nullptr);
    // Main thread: LoadFileCompletely without preallocation, then registers and awakens everything pending.
    // Returns true on failure.
    bool LoadFileCompletelyAndIntegrate(const std::string& path);

    // Main thread: reads what is still unread, then registers and awakens every pending object.
    void IntegrateAllThreadedObjects();
    // Main thread: registers and awakens one read pending object. An ID that is not pending gives the live
    // object (or null); an entry that is not read yet stays pending and gives null.
    Object* IntegrateThreadedObject(int32_t instanceID);
    // The same from a time-sliced path that must never block on the loading thread: false (and nothing
    // done) when integrationLock is held elsewhere at this moment, true otherwise.
    bool TryIntegrateThreadedObject(int32_t instanceID);
    // Takes a pending entry out of the table without registering it (the caller queues it: scene loading).
    bool TakePendingObject(int32_t instanceID, PendingLoad& entry);
    bool IsPending(int32_t instanceID);
    size_t GetPendingCount();
    // The IDs of every pending entry.
    std::vector<int32_t> GetPendingInstanceIDs();

    // Reads the object's data from its file again; false after "Trying to reload asset from disk that is not
    // stored on disk" or "Trying to reload asset but can't find object on disk".
    bool ReloadFromDisk(Object& object);

    enum UnpersistMode : int32_t
    {
        kForget = 0,
        kForgetAndRemoveFromFile = 1,
    };
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode);

    // Stops long loads between two objects; what was read is still integrated.
    void SetAbortLoading(bool abort) { m_AbortLoading.store(abort, std::memory_order_relaxed); }
    bool GetAbortLoading() const { return m_AbortLoading.load(std::memory_order_relaxed); }

    Mutex& GetRegistryLock() { return m_RegistryLock; }
    Mutex& GetIntegrationLock() { return m_IntegrationLock; }
    Mutex& GetStreamLock() { return m_StreamLock; }

    static void SetScriptBindingFunction(ScriptBindingFunction function);

    // ---- PersistenceInterface ----
    Object* FindObjectOnLoadingThread(int32_t instanceID) override { return LoadObjectThreaded(instanceID); }
    bool IsInstanceIDInAnyFile(int32_t instanceID) override { return IsObjectAvailable(instanceID); }
    // Both forget the ID's location (mode 0 of MakeObjectUnpersistent). They never wait for registryLock:
    // while another thread holds it, the forget is queued and done before the remapper's next use.
    void ObjectIsBeingDestroyed(Object* object) override;
    void InstanceIDGoesAway(int32_t instanceID) override { MakeObjectUnpersistent(instanceID, kForget); }

    // ---- PersistentPointerRemapper, used by every file this registry opens ----
    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        return FileIDToInstanceID(fileID, pathID);
    }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        InstanceIDToFileID(instanceID, fileID, pathID);
    }

private:
    // All private members expect registryLock to be held unless they say otherwise.
    FileSlot* OpenSerializedFileLocked(int32_t index);
    void CloseFileLocked(int32_t index);
    void BuildFileIDRemapLocked(int32_t index);
    SerializedAssetFile* GetFileForLocked(int32_t index, int64_t pathID);
    static constexpr int kStreamNotOpened = -1000; // a stream's source or path was not there to open
    bool RegisterOpenedStream(const std::string& name, const std::function<int(SerializedAssetFile&)>& open);
    void ProduceAndReadLocked(int32_t id, const ObjectLocation& location, SerializedAssetFile& file,
                              ProgressRecord* progress);
    bool IsRemovedLocked(int32_t index, int64_t pathID) const;
    int32_t FileIDToInstanceIDInFileLocked(int32_t index, int32_t fileID, int64_t pathID);
    std::vector<int64_t> ListPathIDsLocked(int32_t index);
    bool IsLive(int32_t instanceID);
    // The remapper, after the forgets queued while registryLock was busy.
    InstanceIDRemapper& RemapperLocked();
    void ForgetInstanceID(int32_t instanceID);

    // Produces the object of a location for loading (takes integrationLock). Returns the object of the new
    // or existing entry, null when the class cannot be produced or the object is not in the file.
    Object* ProduceLocked(int32_t instanceID, const ObjectLocation& location, SerializedAssetFile& file,
                          bool synchronous);
    // Reading one object (synchronous or not); returns the object, not yet registered.
    Object* ReadObjectLocked(int32_t instanceID, bool synchronous);
    // Produces (does not read) the object of instanceID from its file, giving its location and file; null
    // when the ID has no location, its file cannot be opened or its class cannot be produced.
    Object* ProduceFromFileLocked(int32_t instanceID, bool synchronous, ObjectLocation& location,
                                  SerializedAssetFile*& file);
    // Reads the data of a produced entry and marks it read.
    void ReadEntryLocked(int32_t instanceID, Object& object, const ObjectLocation& location,
                         SerializedAssetFile& file);
    void MarkReadLocked(int32_t instanceID, const TypeTree* tree, bool converted, SerializedAssetFile* file);
    // Reads every entry that is not read yet, until none is left or loading is aborted. Takes registryLock
    // itself (callers may hold it; they must not hold integrationLock).
    void CompleteUnreadObjects();
    void PublishProgress(ProgressRecord* progress);
    // Registers one taken entry and calls its AwakeAfterLoad(3).
    void ReleaseEntry(PendingLoad& entry);

    std::vector<std::string> m_Paths;
    std::map<std::string, int32_t> m_PathIndex;
    std::vector<std::pair<std::string, std::string>> m_PathRemap;
    std::vector<std::unique_ptr<FileSlot>> m_Files;
    std::vector<FileIDRemap> m_FileIDRemaps;
    InstanceIDRemapper m_Remapper;
    PendingLoadTable m_Pending;
    std::set<std::string> m_StreamNames;

    int32_t m_LoadingFileIndex = -1;
    int32_t m_WritingFileIndex = -1;
    SerializedFileWriter* m_Writer = nullptr;
    std::atomic<bool> m_AbortLoading{false};

    Mutex m_RegistryLock;
    Mutex m_IntegrationLock;
    Mutex m_StreamLock;
    // Forgets of destroyed objects queued while registryLock was held by another thread.
    Mutex m_DeferredLock;
    std::vector<int32_t> m_DeferredForgets;
    std::atomic<bool> m_HasDeferredForgets{false};
};

// The process-wide instance: created during PlayerInitEngineNoGraphics, destroyed at the end of the quit
// sequence. Creation installs it as the core's PersistenceInterface; destruction uninstalls it.
PersistenceRegistry& CreatePersistenceRegistry();
void DestroyPersistenceRegistry();
PersistenceRegistry& GetPersistenceRegistry();
PersistenceRegistry* GetPersistenceRegistryPtr();

// The texts of the registry's messages.
namespace PersistenceMessages
{
inline constexpr const char* kRecursiveSerialization =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of "
    "C# "
    "classes may not load objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See "
    "stacktrace.)";
inline constexpr const char* kCouldNotProduceClass = "Could not produce class with ID %d.";
inline constexpr const char* kStreamAlreadyLoaded = "Tryng to load a stream which is already loaded.";
inline constexpr const char* kReloadNotOnDisk = "Trying to reload asset from disk that is not stored on disk";
inline constexpr const char* kReloadNotFound = "Trying to reload asset but can't find object on disk";
inline constexpr const char* kNewerVersion = "Failed to load '%s' because its serialized file version is "
                                             "higher than what this version of Plorn supports.";
inline constexpr const char* kUnknownError = "Unknown error occurred while loading '%s'.";
inline constexpr const char* kUnloadUnused =
    "Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n";
inline constexpr const char* kRemapperDisagrees = "i->first.serializedFileIndex != serializedFileIndex";
} // namespace PersistenceMessages
