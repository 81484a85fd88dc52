/*
 * Writes scene objects to serialized asset files, in memory and on disk, and reads them back.
 * SerializedFileWriter collects objects under path IDs, together with their types and external
 * references, and writes them out. SerializedAssetFile opens the bytes from a block source and
 * reads objects into freshly created instances. FileMapping translates between instance IDs and
 * file/path IDs in both directions so pointers survive the round trip. Tests cover format versions
 * 2 to 17 in both byte orders, with and without type trees, plus engine-version checks,
 * size-mismatch logging, renamed integer types and a 500-object file.
 */
#include "../Serialization/SerializationTestSupport.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/SceneClasses.h"
#include "Scene/Transform.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include "Serialization/Streams/FileBlockSource.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace sertest;

namespace
{
// Objects of the file under test: path ID = the object's index + 1; other instance IDs are external 1.
class FileMapping : public PersistentPointerRemapper
{
public:
    // Add fills both maps together. Adding the same pathID twice leaves idOf holding the instance
    // ID from the last call.
    std::map<int32_t, int64_t> pathOf;
    std::map<int64_t, int32_t> idOf;
    void Add(Object* o, int64_t pathID)
    {
        pathOf[o->GetInstanceID()] = pathID;
        idOf[pathID] = o->GetInstanceID();
    }
    // Only file ID 0 resolves. Any other file ID, or a path ID that was never added, yields
    // instance ID 0.
    int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        if (fileID != 0)
            return 0;
        auto it = idOf.find(pathID);
        return it == idOf.end() ? 0 : it->second;
    }
    // An instance that was never added is reported as file 1, path 99.
    void InstanceIDToFileAndPathID(int32_t id, int32_t& fileID, int64_t& pathID) override
    {
        auto it = pathOf.find(id);
        fileID = it == pathOf.end() ? 1 : 0;
        pathID = it == pathOf.end() ? 99 : it->second;
    }
};

class SerializedFileSceneTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterSceneClasses();
        InitializeAllClasses();
    }
    // Every object made through Make is destroyed here in creation order, including the objects
    // that reads filled in.
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    template <class T> T* Make()
    {
        T* o = CreateObject<T>();
        m_Objects.push_back(o);
        return o;
    }
    std::vector<Object*> m_Objects;
};

// The file is returned even when opening fails, so the caller must always Release it. result holds
// OpenFromSource's status: 0 is success, and the tests below treat -1 as a rejected engine
// version.
SerializedAssetFile* OpenBytes(const std::vector<uint8_t>& bytes, int& result, uint32_t options = 0)
{
    auto* file = new SerializedAssetFile();
    result = file->OpenFromSource(std::make_unique<MemoryBlockSource>(bytes.data(), bytes.size(), 7168, "test.assets"),
                                  kMemBaseObject, options);
    return file;
}

} // namespace

TEST_F(SerializedFileSceneTest, Version17WithoutTypeTreesReadsTheObjectThroughItsReadTransfer)
{
    GameObject* go = Make<GameObject>();
    Transform* t = Make<Transform>();
    SerializedFileWriterSettings settings;
    settings.typeTrees = false;
    SerializedFileWriter writer(settings);
    FileMapping mapping;
    mapping.Add(go, 1);
    mapping.Add(t, 2);
    writer.SetFileIDMapping(&mapping);
    // Only the Transform is written, so the file holds exactly one object.
    ASSERT_TRUE(writer.AddObject(2, *t));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));

    // Starts nonzero so the check proves that OpenBytes wrote 0.
    int result = -5;
    SerializedAssetFile* file = OpenBytes(bytes, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(file->GetFormatVersion(), 17);
    EXPECT_FALSE(file->HasTypeTrees());
    EXPECT_EQ(file->GetTargetPlatform(), 24);
    EXPECT_EQ(file->GetEngineVersion(), GetEngineVersionString());
    ASSERT_EQ(file->GetObjects().size(), 1u);
    // The only object written is the Transform, so class ID 4 comes from it. Its data starts on an
    // 8-byte boundary.
    EXPECT_EQ(file->GetObjects()[0].classID, 4);
    EXPECT_EQ(file->GetObjects()[0].byteStart % 8, 0u);

    Transform* read = Make<Transform>();
    // stored starts as a non-null dummy pointer and converted starts as true, so the checks below
    // prove that ReadObject overwrote both.
    const TypeTree* stored = reinterpret_cast<const TypeTree*>(1);
    bool converted = true;
    LogCapture log;
    ASSERT_TRUE(file->ReadObject(2, CreationMode::Normal, true, &stored, &converted, *read));
    EXPECT_FALSE(converted);
    EXPECT_EQ(stored, nullptr);
    EXPECT_TRUE(read->IsPersistent());
    EXPECT_TRUE(log.Take().empty());
    // Path 3 was never written, so this read fails.
    EXPECT_FALSE(file->ReadObject(3, CreationMode::Normal, true, nullptr, nullptr, *read));
    file->Release();
}

TEST_F(SerializedFileSceneTest, EveryFormatVersionAndByteOrderReadsBackIdentically)
{
    GameObject* go = Make<GameObject>();
    Transform* parent = Make<Transform>();
    Transform* child = Make<Transform>();
    // Give the child its links and values through a read of hand-made bytes.
    std::vector<uint8_t> childBytes;
    {
        // The bytes follow Transform's field order. m_GameObject comes first as a 4-byte ID and an
        // 8-byte path ID. Ten floats follow for rotation, position and scale, then a children
        // count of 0, then m_Father. The ID slots hold instance IDs directly, and the parent check
        // after the read shows that this read resolves them.
        std::vector<uint8_t> b;
        auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
        int32_t id = go->GetInstanceID();
        int64_t zero = 0;
        put(&id, 4);
        put(&zero, 8);
        float values[10] = {0.5f, 0.5f, 0.5f, 0.5f, 1.25f, -2, 3, 2, 2, 2};
        put(values, 40);
        int32_t count = 0;
        put(&count, 4);
        id = parent->GetInstanceID();
        put(&id, 4);
        put(&zero, 8);
        ASSERT_TRUE(ReadObjectFromBytes(*child, b, 0));
    }
    ASSERT_EQ(child->GetParent(), parent);

    // 16 versions times 2 byte orders times with and without trees gives 64 files.
    for (int version = 2; version <= 17; ++version)
        for (bool bigEndian : {false, true})
            for (bool trees : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big" : " little")
                                                << (trees ? " trees" : " no trees"));
                SerializedFileWriterSettings settings;
                settings.formatVersion = version;
                settings.bigEndian = bigEndian;
                settings.typeTrees = trees;
                SerializedFileWriter writer(settings);
                FileMapping mapping;
                mapping.Add(go, 1);
                mapping.Add(parent, 2);
                mapping.Add(child, 3);
                writer.SetFileIDMapping(&mapping);
                // Out of order on purpose: the table is written in ascending path-ID order.
                ASSERT_TRUE(writer.AddObject(3, *child));
                ASSERT_TRUE(writer.AddObject(2, *parent));
                // The external has type 3 and a GUID whose fourth word is 4. Only versions 5 and
                // up are checked for type and GUID; the path name is checked in every version.
                writer.AddExternal({"library/other.assets", 3, {1, 2, 3, 4}});
                std::vector<uint8_t> bytes;
                ASSERT_TRUE(writer.WriteToMemory(bytes));

                // Files older than 7 have no engine version: without type trees they open only as
                // built-in resources.
                uint32_t options = (!trees && version < 7) ? uint32_t(kSerializedFileBuiltinResources) : 0u;
                int result = -5;
                SerializedAssetFile* file = OpenBytes(bytes, result, options);
                ASSERT_EQ(result, 0) << file->GetFailureReason();
                EXPECT_EQ(file->IsBigEndian(), bigEndian);
                EXPECT_EQ(file->HasTypeTrees(), trees);
                ASSERT_EQ(file->GetObjects().size(), 2u);
                // The first table entry is path 2 even though path 3 was added first, and the
                // highest path ID is still 3.
                EXPECT_EQ(file->GetObjects()[0].pathID, 2);
                EXPECT_EQ(file->GetHighestPathID(), 3);
                if (version >= 5)
                {
                    ASSERT_EQ(file->GetExternals().size(), 1u);
                    EXPECT_EQ(file->GetExternals()[0].guid[3], 4u);
                    EXPECT_EQ(file->GetExternals()[0].type, 3);
                }
                EXPECT_EQ(file->GetExternals().back().pathName, "library/other.assets");
                // The mapping is used for reading too, so path IDs 1 and 2 resolve back to go and
                // parent.
                file->SetPointerRemapper(&mapping);

                Transform* read = Make<Transform>();
                bool converted = true;
                const TypeTree* stored = nullptr;
                LogCapture log;
                ASSERT_TRUE(file->ReadObject(3, CreationMode::Normal, true, &stored, &converted, *read));
                // The stored tree equals the class's layout, so the binary reader is used where the type key
                // is the class ID; in version 17 the key is the type's index, so the type is never compared
                // and the converting reader reads the same values.
                EXPECT_EQ(converted, trees && version == 17);
                EXPECT_EQ(stored != nullptr, trees);
                EXPECT_EQ(read->GetLocalPosition().x, 1.25f);
                EXPECT_EQ(read->GetLocalPosition().y, -2.0f);
                EXPECT_EQ(read->GetLocalRotation().w, 0.5f);
                EXPECT_EQ(read->GetLocalScale().z, 2.0f);
                // Pointers written as path IDs come back as the original objects.
                EXPECT_EQ(read->GetParent(), parent);
                EXPECT_EQ(read->GetGameObjectPtr(), go);
                // No log output is expected for any of the 64 combinations.
                EXPECT_EQ(log.Take().size(), 0u);
                file->Release();
            }
}

TEST_F(SerializedFileSceneTest, EngineVersionMustMatchWithoutTypeTreesUnlessItsSecondLineIsTwo)
{
    Transform* t = Make<Transform>();
    struct Case
    {
        const char* version;
        int result;
    } cases[] = {{"4.0.0", -1}, {"0.1.0p1\n3", -1}, {"anything\n2", 0}, {GetEngineVersionString(), 0}, {"x\n2\n", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SerializedFileWriterSettings settings;
        settings.typeTrees = false;
        settings.engineVersion = c.version;
        SerializedFileWriter writer(settings);
        writer.AddObject(1, *t);
        std::vector<uint8_t> bytes;
        writer.WriteToMemory(bytes);
        LogCapture log;
        int result = -5;
        SerializedAssetFile* file = OpenBytes(bytes, result);
        EXPECT_EQ(result, c.result);
        // Each rejection logs the mismatch message exactly once, naming both version strings.
        if (c.result != 0)
        {
            EXPECT_EQ(log.Count(std::string("Invalid serialized file version. File: \"test.assets\". Expected version: ") +
                                GetEngineVersionString() + ". Actual version: " + c.version + "."),
                      1);
        }
        file->Release();
        // The same file as built-in resources skips the check and hides what it reads.
        file = OpenBytes(bytes, result, kSerializedFileBuiltinResources);
        EXPECT_EQ(result, 0);
        Transform* read = Make<Transform>();
        ASSERT_TRUE(file->ReadObject(1, CreationMode::Normal, true, nullptr, nullptr, *read));
        EXPECT_EQ(read->GetHideFlags(), 0x3Fu);
        file->Release();
    }
}

TEST_F(SerializedFileSceneTest, LongerStoredBytesThanTheClassReadsAreReportedAsMismatch)
{
    Transform* t = Make<Transform>();
    std::vector<uint8_t> bytes;
    // The transform's own bytes are padded with 4 zero bytes, so the stored object is 4 bytes
    // longer than the class reads.
    ASSERT_TRUE(WriteObjectToBytes(*t, bytes, kTransferPersistentFile));
    size_t size = bytes.size();
    bytes.resize(size + 4, 0);
    SerializedFileWriterSettings settings;
    settings.typeTrees = false;
    SerializedFileWriter writer(settings);
    // Raw bytes are stored under path 7 with no tree, so the read uses the class's own transfer
    // and stops 4 bytes short.
    writer.AddObjectBytes(7, Transform::kClassID, bytes, nullptr);
    std::vector<uint8_t> file;
    writer.WriteToMemory(file);
    int result = -5;
    SerializedAssetFile* f = OpenBytes(file, result);
    ASSERT_EQ(result, 0);
    LogCapture log;
    Transform* read = Make<Transform>();
    f->ReadObject(7, CreationMode::Normal, true, nullptr, nullptr, *read);
    // For example, with size 100 the message reads "Read 100 bytes but expected 104 bytes".
    // ReadObject's return value is not checked here.
    EXPECT_EQ(log.Count("Mismatched serialization in the builtin class 'Transform'. (Read " + std::to_string(size) +
                        " bytes but expected " + std::to_string(size + 4) + " bytes)"),
              1);
    f->Release();
}

TEST_F(SerializedFileSceneTest, AVersion9TreeNamingSInt32ReadsWithoutTheConvertingReader)
{
    GameObject* go = Make<GameObject>();
    TypeTree tree;
    // The tree comes from kTransferSerializedFile, and every "int" node is then renamed "SInt32".
    GenerateTypeTree(*go, tree, kTransferSerializedFile);
    int replaced = 0;
    for (int i = 0; i < tree.NodeCount(); ++i)
        if (std::strcmp(tree.Type(i), "int") == 0)
        {
            tree.SetType(i, "SInt32");
            ++replaced;
        }
    // Confirms that the rename touched at least one node; otherwise the test would prove nothing.
    ASSERT_GT(replaced, 0);
    std::vector<uint8_t> objectBytes;
    ASSERT_TRUE(WriteObjectToBytes(*go, objectBytes, kTransferPersistentFile));
    SerializedFileWriterSettings settings;
    settings.formatVersion = 9;
    SerializedFileWriter writer(settings);
    // The bytes and the renamed tree are stored together under path 1 in a version 9 file.
    writer.AddObjectBytes(1, GameObject::kClassID, objectBytes, &tree);
    std::vector<uint8_t> bytes;
    writer.WriteToMemory(bytes);
    int result = -5;
    SerializedAssetFile* file = OpenBytes(bytes, result);
    ASSERT_EQ(result, 0);
    GameObject* read = Make<GameObject>();
    bool converted = true;
    ASSERT_TRUE(file->ReadObject(1, CreationMode::Normal, true, nullptr, &converted, *read));
    // The stored type is recorded as not equal to the current one (equalsCurrent is 0), yet the
    // binary reader is still used.
    EXPECT_FALSE(converted);
    EXPECT_EQ(file->GetTypes().at(1).equalsCurrent, 0);
    file->Release();
}

TEST_F(SerializedFileSceneTest, WrittenFileOnDiskReadsThroughTheFileSource)
{
    Transform* t = Make<Transform>();
    SerializedFileWriter writer;
    // The same transform is added under path IDs 1 to 500. The default settings write type trees,
    // as the HasTypeTrees check below confirms.
    for (int64_t id = 1; id <= 500; ++id)
        writer.AddObject(id, *t);
    // A per-process name in the temp directory keeps concurrent runs from sharing one file.
    std::string path = (std::filesystem::temp_directory_path() / ("plorn_ser_" + std::to_string(getpid()))).string();
    ASSERT_TRUE(writer.WriteToFile(path));
    auto* file = new SerializedAssetFile();
    ASSERT_EQ(file->Open(path, FileBlockSource::kSerializedFileBlockSize, kMemBaseObject, 0), 0);
    EXPECT_TRUE(file->HasTypeTrees());
    std::vector<int64_t> ids;
    file->ListProducibleObjects(ids);
    EXPECT_EQ(ids.size(), 500u);
    LogCapture log;
    // Reads the first, a middle and the last two IDs, using Deferred creation mode instead of
    // Normal.
    for (int64_t id : {1, 250, 499, 500})
    {
        Transform* read = Make<Transform>();
        ASSERT_TRUE(file->ReadObject(id, CreationMode::Deferred, true, nullptr, nullptr, *read));
        EXPECT_EQ(read->GetLocalScale().x, 1.0f);
    }
    EXPECT_TRUE(log.Take().empty());
    // Retain adds a reference, so two Releases follow; the file on disk is removed only after
    // both.
    file->Retain();
    file->Release();
    file->Release();
    std::remove(path.c_str());
}
