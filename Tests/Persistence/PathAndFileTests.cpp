// The path table, path remaps, lazy opening with the companion streams, load errors, stream files, closing
// unused files and the instance-ID counter.
#include "PersistenceTestSupport.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/Streams/MemoryBlockSource.h"
#include <fstream>

using namespace ptest;

namespace
{
// Writes raw bytes, truncating any file already there, so tests can create companion streams and
// damaged files.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a whole file into memory; if the file cannot be opened the vector is empty.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the working directory, or an empty string if getcwd fails, which includes a path longer
// than the 4096-byte buffer.
std::string CurrentDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// A file with TextAssets at the given path IDs, each holding its path ID times 10.
void WriteTextAssets(const std::string& path, std::initializer_list<int64_t> pathIDs)
{
    FixtureFile file;
    for (int64_t id : pathIDs)
        file.Add<TextAsset>(id).m_Value = int32_t(id * 10);
    // ASSERT in a void helper only returns from the helper, so the calling test carries on after a
    // failed write.
    ASSERT_TRUE(file.Write(path));
}
} // namespace

TEST_F(PersistenceTest, PathsThatDifferOnlyInLetterCaseShareOneIndexAndKeepTheirFirstSpelling)
{
    PersistenceRegistry& r = Registry();
    EXPECT_EQ(r.InsertPathName("Assets/Level.assets"), 0);
    // The same letters in another case reuse index 0, and the first spelling stays stored.
    EXPECT_EQ(r.InsertPathName("assets/LEVEL.ASSETS"), 0);
    EXPECT_EQ(r.InsertPathName("library/other"), 1);
    // With insertion off, a known path still finds its index and an unknown one gives -1 without
    // being added.
    EXPECT_EQ(r.InsertPathName("ASSETS/level.assets", false), 0);
    EXPECT_EQ(r.InsertPathName("never entered", false), -1);
    EXPECT_EQ(r.GetPathCount(), 2);
    EXPECT_EQ(r.GetPathName(0), "Assets/Level.assets");
    EXPECT_EQ(r.GetPathName(1), "library/other");
    // Indices out of range, above or below, give an empty name.
    EXPECT_EQ(r.GetPathName(2), "");
    EXPECT_EQ(r.GetPathName(-1), "");
    // Only A-Z fold: other bytes must match exactly.
    EXPECT_EQ(r.InsertPathName("caf\xC3\x89"), 2);
    // This differs from index 2 in bytes outside A-Z, so it gets its own index, 3.
    EXPECT_EQ(r.InsertPathName("CAF\xC3\xA9"), 3);
}

TEST_F(PersistenceTest, AnObjectNamedThroughEitherSpellingIsTheSameObject)
{
    WriteTextAssets(Path("Data.assets"), {1});
    int32_t id = Registry().InstanceIDFor(Path("Data.assets"), 1);
    // An uppercased spelling maps to the same index and therefore to the same instance ID.
    EXPECT_EQ(Registry().InstanceIDFor(m_Dir + "/DATA.ASSETS", 1), id);
    // The file opens through the first spelling, which is the one on disk.
    TextAsset* t = Loaded<TextAsset>(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Value, 10);
}

TEST_F(PersistenceTest, PathRemapFoldsCaseKeepsTheFirstTargetAndRemovesOnEmptyTarget)
{
    PersistenceRegistry& r = Registry();
    r.SetPathRemap("Library/Plorn Default Resources", "/data/builtin");
    // A second remap for the same path in another case is ignored, and the first target stays.
    r.SetPathRemap("library/plorn default resources", "/elsewhere");
    r.SetPathRemap("b", "/b-target");
    EXPECT_EQ(r.ResolvePath("LIBRARY/PLORN DEFAULT RESOURCES"), "/data/builtin");
    EXPECT_EQ(r.ResolvePath("B"), "/b-target");
    // Unmapped absolute paths pass through unchanged, while relative ones are made absolute
    // against the working directory.
    EXPECT_EQ(r.ResolvePath("/absolute/file"), "/absolute/file");
    EXPECT_EQ(r.ResolvePath("level0"), CurrentDirectory() + "/level0");
    // An empty target removes the remap whatever the case of the key, and the other remaps stay.
    r.SetPathRemap("library/PLORN default resources", "");
    EXPECT_EQ(r.ResolvePath("library/plorn default resources"),
              CurrentDirectory() + "/library/plorn default resources");
    EXPECT_EQ(r.ResolvePath("b"), "/b-target");
}

TEST_F(PersistenceTest, BuiltinResourcesFileOpensWithTheBuiltinFlagThroughItsRemap)
{
    WriteTextAssets(Path("default resources"), {7});
    Registry().SetPathRemap("library/plorn default resources", Path("default resources"));
    int32_t id = Registry().InstanceIDFor("Library/Plorn Default Resources", 7);
    TextAsset* t = Loaded<TextAsset>(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_Value, 70);
    // Objects from the builtin resources file get hide flags 0x3F, while objects of an ordinary
    // file with the same contents, checked below, get 0.
    EXPECT_EQ(t->GetHideFlags(), 0x3Fu);
    SerializedAssetFile* file =
        Registry().GetSerializedFile(Registry().InsertPathName("library/plorn default resources"));
    ASSERT_NE(file, nullptr);
    // The builtin option comes from opening the file through the builtin name, since the data on
    // disk is written like any other file.
    EXPECT_TRUE(file->GetOptions() & kSerializedFileBuiltinResources);

    WriteTextAssets(Path("plain"), {7});
    TextAsset* plain = Loaded<TextAsset>(Registry().InstanceIDFor(Path("plain"), 7));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetHideFlags(), 0u);
}

TEST_F(PersistenceTest, FilesOpenLazilyWithTheirResGAndResCompanions)
{
    WriteTextAssets(Path("level.assets"), {1, 2});
    WriteBytes(Path("level.assets.resG"), std::vector<uint8_t>(100, 1));
    WriteBytes(Path("level.assets.res"), std::vector<uint8_t>(36, 2));
    WriteBytes(Path("level.assets.resS"), std::vector<uint8_t>(8, 3));
    int32_t index = Registry().InsertPathName(Path("level.assets"));
    // Entering the path does not open the file; the first GetSerializedFile opens it together with
    // its companions.
    EXPECT_FALSE(Registry().IsFileOpen(index));
    SerializedAssetFile* file = Registry().GetSerializedFile(index);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Registry().IsFileOpen(index));
    ASSERT_NE(file->GetResourceStream(0), nullptr);
    ASSERT_NE(file->GetResourceStream(1), nullptr);
    // Stream 0 is the .resG file (100 bytes) and stream 1 is the .res file (36 bytes).
    EXPECT_EQ(file->GetResourceStream(0)->GetFileLength(), 100u);
    EXPECT_EQ(file->GetResourceStream(1)->GetFileLength(), 36u);
    EXPECT_EQ(file->GetResourceStream(2), nullptr); // ".resS" is not used
    // The highest path ID, 2, is read from the file's object table.
    EXPECT_EQ(Registry().GetHighestPathID(index), 2);

    WriteTextAssets(Path("alone.assets"), {1});
    SerializedAssetFile* alone =
        Registry().GetSerializedFile(Registry().InsertPathName(Path("alone.assets")));
    ASSERT_NE(alone, nullptr);
    // Without companion files both streams are null, yet the file still opens.
    EXPECT_EQ(alone->GetResourceStream(0), nullptr);
    EXPECT_EQ(alone->GetResourceStream(1), nullptr);
}

TEST_F(PersistenceTest, LoadErrorsNameNewerVersionsAndUnreadableFilesButNotMissingOnes)
{
    PersistenceRegistry& r = Registry();
    // A missing file reports no error.
    EXPECT_EQ(r.GetLoadError(Path("missing")), "");

    WriteTextAssets(Path("good"), {1});
    EXPECT_EQ(r.GetLoadError(Path("good")), "");

    WriteBytes(Path("garbage"), std::vector<uint8_t>(64, 0)); // format version 0
    // An unreadable file gets the generic message, and any lookup into it yields null.
    EXPECT_EQ(r.GetLoadError(Path("garbage")),
              "Unknown error occurred while loading '" + Path("garbage") + "'.");
    EXPECT_EQ(FindObjectByInstanceID(r.InstanceIDFor(Path("garbage"), 1)), nullptr);

    std::vector<uint8_t> newer = ReadBytes(Path("good"));
    ASSERT_GE(newer.size(), 20u);
    newer[11] = 18; // big-endian format version in bytes 8-11
    WriteBytes(Path("newer"), newer);
    EXPECT_EQ(r.GetLoadError(Path("newer")),
              "Failed to load '" + Path("newer") +
                  "' because its serialized file version is higher than what this "
                  "version of Plorn supports.");
    // A newer version opens no file, and OpenSerializedFile reports kOpenNewerVersion, whereas a
    // missing file reports kOpenSucceeded.
    EXPECT_EQ(r.GetSerializedFile(r.InsertPathName(Path("newer"))), nullptr);
    EXPECT_EQ(r.OpenSerializedFile(r.InsertPathName(Path("newer")))->openResult,
              PersistenceRegistry::kOpenNewerVersion);
    EXPECT_EQ(r.OpenSerializedFile(r.InsertPathName(Path("missing")))->openResult,
              PersistenceRegistry::kOpenSucceeded);
}

TEST_F(PersistenceTest, FirstPersistentIDIsTwoAndAfterTheManagersAtLeast10002)
{
    PersistenceRegistry& r = Registry();
    // No ID has been handed out yet.
    EXPECT_EQ(r.GetHighestInstanceID(), 0);
    // IDs start at 2 and step by 2, and naming the same location again returns the ID it already
    // has.
    EXPECT_EQ(r.InstanceIDFor(Path("globalgamemanagers"), 1), 2);
    EXPECT_EQ(r.InstanceIDFor(Path("globalgamemanagers"), 2), 4);
    EXPECT_EQ(r.InstanceIDFor(Path("globalgamemanagers"), 1), 2);
    // A negative or unknown file index gets 0.
    EXPECT_EQ(r.InstanceIDFor(ObjectLocation{-1, 1}), 0);
    EXPECT_EQ(r.InstanceIDFor(ObjectLocation{42, 1}), 0); // no such file index
    // Raising the counter to 10000 makes the next ID 10002.
    r.RaiseHighestInstanceID(10000);
    EXPECT_EQ(r.InstanceIDFor(Path("level0"), 1), 10002);
    ObjectLocation location;
    ASSERT_TRUE(r.LocationOf(10002, location));
    EXPECT_EQ(location.serializedFileIndex, r.InsertPathName(Path("level0")));
    EXPECT_EQ(location.pathID, 1);
    // 10004 was never handed out, so it has no location.
    EXPECT_FALSE(r.LocationOf(10004, location));
}

TEST_F(PersistenceTest, StreamFilesRegisterOnceAndStayOpenWhenUnusedFilesAreClosed)
{
    WriteTextAssets(Path("cab"), {1});
    PersistenceRegistry& r = Registry();
    const std::string name = "archive:/CAB-0123/CAB-0123";
    EXPECT_TRUE(r.RegisterStreamFile(name, Path("cab")));
    EXPECT_TRUE(r.IsStreamFile(name));
    int32_t id = r.InstanceIDFor(name, 1);
    ASSERT_NE(Loaded<TextAsset>(id), nullptr);

    {
        LogCapture log;
        // Registering the same name twice fails and logs the message once.
        EXPECT_FALSE(r.RegisterStreamFile(name, Path("cab")));
        EXPECT_EQ(log.Count("Tryng to load a stream which is already loaded."), 1);
    }
    // A stream over a file that does not exist is not registered.
    EXPECT_FALSE(r.RegisterStreamFile("archive:/missing", Path("does-not-exist")));
    EXPECT_FALSE(r.IsStreamFile("archive:/missing"));

    {
        PrintCapture print;
        // The stream file counts as loaded but not as unused, so it stays open.
        r.UnloadUnusedSerializedFiles();
        EXPECT_TRUE(print.Contains("Unloading 0 Unused Serialized files (Serialized files now loaded: 1)"));
    }
    EXPECT_TRUE(r.IsFileOpen(r.InsertPathName(name)));

    // A stream over bytes in memory.
    std::vector<uint8_t> bytes = ReadBytes(Path("cab"));
    // A stream can also be read from a memory block source over bytes that this test keeps alive
    // until it ends.
    EXPECT_TRUE(r.RegisterStreamFile("memory-stream",
                                     std::make_unique<MemoryBlockSource>(bytes.data(), bytes.size(), 7168)));
    TextAsset* fromMemory = Loaded<TextAsset>(r.InstanceIDFor("memory-stream", 1));
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->m_Value, 10);

    // Unloading closes the stream file; a second unload finds nothing and returns false.
    EXPECT_TRUE(r.UnloadStreamFile(name));
    EXPECT_FALSE(r.UnloadStreamFile(name));
    EXPECT_FALSE(r.IsFileOpen(r.InsertPathName(name)));
    EXPECT_TRUE(r.UnloadStreamFile("memory-stream"));
}

TEST_F(PersistenceTest, UnloadUnusedSerializedFilesClosesFilesAndTheyReopenOnDemand)
{
    WriteTextAssets(Path("shared.assets"), {1, 2});
    FixtureFile scene;
    scene.AddExternal(Path("shared.assets"));
    // The scene's only object refers to path 2 of its only external.
    scene.Add<TextAsset>(1).m_Ref.SetInstanceID(scene.Ref(1, 2));
    ASSERT_TRUE(scene.Write(Path("scene")));

    PersistenceRegistry& r = Registry();
    TextAsset* s = Loaded<TextAsset>(r.InstanceIDFor(Path("scene"), 1));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_Ref.Get(), nullptr);
    int32_t sceneIndex = r.InsertPathName(Path("scene"));
    int32_t sharedIndex = r.InsertPathName(Path("shared.assets"));
    EXPECT_EQ(r.GetFileIDRemap(sceneIndex).toGlobal.size(), 1u);
    {
        PrintCapture print;
        r.UnloadUnusedSerializedFiles();
        // Both files close even though objects loaded from them are still live.
        EXPECT_TRUE(print.Contains("Unloading 2 Unused Serialized files (Serialized files now loaded: 0)\n"));
    }
    EXPECT_FALSE(r.IsFileOpen(sceneIndex));
    EXPECT_FALSE(r.IsFileOpen(sharedIndex));
    // Closing also clears the file's file ID remap in both directions.
    EXPECT_TRUE(r.GetFileIDRemap(sceneIndex).toGlobal.empty());
    EXPECT_TRUE(r.GetFileIDRemap(sceneIndex).toLocal.empty());
    EXPECT_EQ(r.GetHighestPathID(sharedIndex), 2); // kept across close

    // Already loaded objects stay; others load again, reopening the file and rebuilding its remap.
    EXPECT_EQ(s->m_Ref.Get()->GetInstanceID(), r.InstanceIDFor(Path("shared.assets"), 2));
    TextAsset* other = Loaded<TextAsset>(r.InstanceIDFor(Path("shared.assets"), 1));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_Value, 10);
    EXPECT_TRUE(r.IsFileOpen(sharedIndex));
    // Opening the scene again rebuilds its remap, with shared.assets back at file ID 1.
    ASSERT_NE(r.GetSerializedFile(sceneIndex), nullptr);
    auto remap = r.GetFileIDRemap(sceneIndex);
    ASSERT_EQ(remap.toGlobal.size(), 1u);
    EXPECT_EQ(remap.toGlobal[0], (std::pair<int32_t, int32_t>{1, sharedIndex}));
    EXPECT_EQ(remap.toLocal[0], (std::pair<int32_t, int32_t>{sharedIndex, 1}));
}

TEST_F(PersistenceTest, PathIDsAndInstanceIDsOfAFile)
{
    WriteTextAssets(Path("f"), {9, 3, 5});
    PersistenceRegistry& r = Registry();
    // Path IDs come back sorted although written as 9, 3, 5, and instance IDs are assigned in that
    // sorted order, so path 5 gets 4.
    EXPECT_EQ(r.GetPathIDsOfFile(Path("f")), (std::vector<int64_t>{3, 5, 9}));
    std::set<int32_t> ids = r.GetInstanceIDsOfFile(Path("f"));
    EXPECT_EQ(ids, (std::set<int32_t>{2, 4, 6}));
    EXPECT_EQ(r.InstanceIDFor(Path("f"), 5), 4);
    EXPECT_TRUE(r.GetPathIDsOfFile(Path("none")).empty());
    EXPECT_TRUE(r.GetInstanceIDsOfFile(Path("none")).empty());
}

TEST_F(PersistenceTest, ForgetFileIdentifiersErasesTheFilesMappings)
{
    WriteTextAssets(Path("bundle"), {1, 2});
    WriteTextAssets(Path("keep"), {1});
    PersistenceRegistry& r = Registry();
    std::set<int32_t> ids = r.GetInstanceIDsOfFile(Path("bundle"));
    int32_t kept = r.InstanceIDFor(Path("keep"), 1);
    TextAsset* live = Loaded<TextAsset>(*ids.begin());
    ASSERT_NE(live, nullptr);
    // Forgetting a path that was never entered returns false.
    EXPECT_FALSE(r.ForgetFileIdentifiers(Path("never named")));
    // The case-folded lookup finds bundle through an uppercase spelling.
    EXPECT_TRUE(r.ForgetFileIdentifiers(m_Dir + "/BUNDLE"));
    ObjectLocation location;
    for (int32_t id : ids)
        EXPECT_FALSE(r.LocationOf(id, location));
    EXPECT_TRUE(r.LocationOf(kept, location));
    // The live object no longer belongs to the file; the location gets a new ID.
    EXPECT_EQ(FindLoadedObject(*ids.begin()), live);
    // The location gets a fresh ID above both of the old ones.
    EXPECT_GT(r.InstanceIDFor(Path("bundle"), 1), *ids.rbegin());
}
