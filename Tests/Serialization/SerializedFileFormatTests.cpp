/*
 * Checks how a serialized asset file is opened and read. Opening tests the header, the target
 * platform, class IDs and object bounds. For old-format files it rewrites class IDs and extracts
 * script references, and for big-endian files it swaps script types and type trees. Objects are
 * then read through a converting reader when the stored layout differs from the class, or through
 * the binary reader when it matches. Each test builds bytes with SerializedFileWriter, may patch
 * header words with PutBigEndian, opens them from memory through OpenResult, and checks the result
 * code, the captured log or the parsed tables. The local TextAsset class is registered once per
 * suite, before any file naming its class ID is opened.
 */
#include "Core/Object/ObjectDefinition.h"
#include "SerializationTestSupport.h"
#include "Serialization/BaseObjects/NamedObject.h"
#include "Serialization/SerializationClasses.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include <gtest/gtest.h>

using namespace sertest;

namespace sertest
{
// A text asset whose class gained "m_Added", lost "m_Lost" and renamed "m_OldPath" to "m_PathName".
class TextAsset : public NamedObject
{
    // Class ID 49 here is the same ID that OneObjectFile writes by default and that the
    // binary-reader test looks up with GetTypes().at(49).
    PLORN_DECLARE_OBJECT(TextAsset, 49, NamedObject)
    PLORN_DECLARE_SERIALIZE(TextAsset)
public:
    TextAsset(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}
    // Reset gives a field its value when the stored data has no entry for it, so the
    // converting-reader test expects m_Added to read back as 42.
    void Reset() override
    {
        m_Added = 42;
        m_PathName = "default";
    }
    std::string m_Script;
    std::string m_PathName;
    int32_t m_Added = 0;
    // This is a float while OldTextAsset stores a double, so reading the old layout needs a type
    // conversion.
    float m_Scale = 1;
};
template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    // Super::Transfer comes first and carries the NamedObject fields, which is where the old
    // layout's "m_Name" lands (read back through GetName). The order of the four fields below
    // defines the current layout that stored trees are compared against.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_PathName, "m_PathName");
    transfer.Transfer(m_Added, "m_Added");
    transfer.Transfer(m_Scale, "m_Scale");
}
PLORN_IMPLEMENT_OBJECT(TextAsset)
PLORN_IMPLEMENT_SERIALIZE(TextAsset)

struct OldTextAsset
{
    std::string name = "notes";
    std::string script = "print(1)";
    float lost = 9;
    std::string oldPath = "Assets/notes.txt";
    double scale = 2.5;
    PLORN_DECLARE_SERIALIZE_STRUCT(OldTextAsset)
};
template <class TransferFunction> void OldTextAsset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(lost, "m_Lost");
    transfer.Transfer(oldPath, "m_OldPath");
    transfer.Transfer(scale, "m_Scale");
}
} // namespace sertest

namespace
{
class SerializedFileFormatTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. TextAsset's hook is registered before InitializeAllClasses so
    // that the class exists when tests create it or open files that name its ID.
    static void SetUpTestSuite()
    {
        RegisterSerializationClasses();
        RegisterLifecycleHooks(TextAsset::kClassID, &TextAsset::EnsureClassRegistered, nullptr, nullptr, nullptr);
        InitializeAllClasses();
    }
};

// Opens bytes as a SerializedAssetFile and returns its open result. The tests expect 0 for a good
// file, -1 for a refused one, and 1 for one patched header value. When out is given, the caller
// receives the file and must call Release; otherwise it is released here. The source uses a block
// size of 7168, and its name "fixture" is what appears in logged messages.
int OpenResult(const std::vector<uint8_t>& bytes, uint32_t options = 0, SerializedAssetFile** out = nullptr)
{
    auto* file = new SerializedAssetFile();
    int result = file->OpenFromSource(std::make_unique<MemoryBlockSource>(bytes.data(), bytes.size(), 7168, "fixture"),
                                      kMemBaseObject, options);
    if (out)
        *out = file;
    else
        file->Release();
    return result;
}

// Stores the most significant byte first: value 18 at offset 8 becomes bytes 00 00 00 12 at
// offsets 8 to 11 (shifts of 24, 16, 8, 0).
void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Builds a complete file with a single object under ID 1. The object has a one-node tree whose
// root is named "Base" and whose type is the class's registered name, with 12 zero bytes of data
// by default. Passing settings lets a test change the format version, byte order or target
// platform while keeping everything else fixed.
std::vector<uint8_t> OneObjectFile(SerializedFileWriterSettings settings, int32_t classID = 49,
                                   std::vector<uint8_t> objectBytes = std::vector<uint8_t>(12, 0))
{
    SerializedFileWriter writer(settings);
    TypeTree tree;
    tree.SetType(0, ClassIDToNameCString(classID));
    tree.SetName(0, "Base");
    writer.AddObjectBytes(1, classID, objectBytes, &tree);
    std::vector<uint8_t> bytes;
    writer.WriteToMemory(bytes);
    return bytes;
}
} // namespace

TEST_F(SerializedFileFormatTest, HeaderVersionsAndSizesDecideTheOpenResult)
{
    std::vector<uint8_t> good = OneObjectFile({});
    EXPECT_EQ(OpenResult(good), 0);
    std::vector<uint8_t> bytes = good;
    // Value 18 at offset 8 gives 1 rather than 0. bytes is not reset before the next patch, so
    // writing 1 over the same word replaces it and gives -1.
    PutBigEndian(bytes, 8, 18);
    EXPECT_EQ(OpenResult(bytes), 1);
    PutBigEndian(bytes, 8, 1);
    EXPECT_EQ(OpenResult(bytes), -1);
    bytes = good;
    // Setting every byte of the first header word to 0xFF makes the open fail.
    PutBigEndian(bytes, 0, 0xFFFFFFFFu);
    EXPECT_EQ(OpenResult(bytes), -1);
    bytes = good;
    bytes[16] = 2; // byte order
    EXPECT_EQ(OpenResult(bytes), -1);
    bytes = good;
    PutBigEndian(bytes, 4, uint32_t(good.size() + 1)); // the file does not fit the source
    EXPECT_EQ(OpenResult(bytes), -1);
    // A valid file cut to its first 19 bytes still holds the byte-order byte at offset 16 but is
    // refused.
    EXPECT_EQ(OpenResult(std::vector<uint8_t>(good.begin(), good.begin() + 19)), -1);
}

TEST_F(SerializedFileFormatTest, AnObjectEndingOneBytePastTheFileFailsTheParse)
{
    // Thirteen data bytes instead of the default twelve. The unpatched file opens with 0, so only
    // the file-size word decides the second result.
    std::vector<uint8_t> bytes = OneObjectFile({}, 49, std::vector<uint8_t>(13, 0));
    EXPECT_EQ(OpenResult(bytes), 0);
    // The object is the last thing in the file: one byte less of file size leaves it one byte outside.
    PutBigEndian(bytes, 4, uint32_t(bytes.size() - 1));
    EXPECT_EQ(OpenResult(bytes), -1);
}

TEST_F(SerializedFileFormatTest, ForeignTargetPlatformsAndWideClassIDsAreRefusedWithTheirMessages)
{
    SerializedFileWriterSettings settings;
    // Target platform 13 is refused, and the message embeds that number. The single LogCapture
    // accumulates across the test, so each message is expected exactly once.
    settings.targetPlatform = 13;
    LogCapture log;
    EXPECT_EQ(OpenResult(OneObjectFile(settings)), -1);
    EXPECT_EQ(log.Count("The file can not be loaded because it was created for another build target that is not "
                        "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                        "target platform that it is used by.\nFile's Build target is: 13\n"),
              1);
    // 70000 does not fit in 16 bits, and the message below refers to it as a 32-bit ClassID.
    EXPECT_EQ(OpenResult(OneObjectFile({}, 70000)), -1);
    EXPECT_EQ(log.Count("Invalid serialized file version. File: \"fixture\" uses new 32-bit ClassIDs and cannot be "
                        "loaded with this version anymore."),
              1);
}

TEST_F(SerializedFileFormatTest, ClassIDFixupsAndScriptExtractionOfOldFiles)
{
    // A version-10 behaviour whose tree has an aligned byte and a PPtr "m_Script" at offset 16.
    TypeTree tree;
    tree.SetType(0, "MonoBehaviour");
    tree.SetName(0, "Base");
    // Sets byte sizes directly on each child; the root's size stays unset.
    auto add = [&](int parent, const char* type, const char* name, int32_t size) {
        int node = tree.AddChild(parent);
        tree.SetType(node, type);
        tree.SetName(node, name);
        tree.Node(node).m_ByteSize = size;
        return node;
    };
    // m_GameObject covers bytes 0 to 11, and m_Enabled sits at 12. Its align flag pushes the next
    // field from 13 to 16, which is where m_Script begins.
    add(0, "PPtr<GameObject>", "m_GameObject", 12);
    int enabled = add(0, "UInt8", "m_Enabled", 1);
    tree.Node(enabled).m_MetaFlag = kAlignBytesFlag;
    add(0, "PPtr<MonoScript>", "m_Script", 12);
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        // 28 bytes: 16 to reach m_Script plus its 12. The file index goes at 16, the local
        // identifier at 20, and bytes 24 to 27 stay zero.
        std::vector<uint8_t> object(28, 0);
        int32_t fileIndex = 1, local = 12000;
        if (bigEndian)
        {
            // For the big-endian file the values are stored byte-swapped, and the expectations
            // below require 1 and 12000 to come back in both byte orders.
            fileIndex = int32_t(__builtin_bswap32(uint32_t(fileIndex)));
            local = int32_t(__builtin_bswap32(uint32_t(local)));
        }
        std::memcpy(object.data() + 16, &fileIndex, 4);
        std::memcpy(object.data() + 20, &local, 4);
        SerializedFileWriterSettings settings;
        settings.formatVersion = 10;
        settings.bigEndian = bigEndian;
        SerializedFileWriter writer(settings);
        // Objects 1 and 3 are class 114 with identical bytes, yet only one script type is
        // expected, so equal references yield a single entry. Object 2 has class 243 and only 4
        // bytes under the same tree.
        writer.AddObjectBytes(1, 114, object, &tree);
        std::vector<uint8_t> other(4, 0);
        writer.AddObjectBytes(2, 243, other, &tree);
        writer.AddObjectBytes(3, 114, object, &tree);
        // The only external entry, added so that the nonzero file index 1 in m_Script has an
        // external to refer to.
        writer.AddExternal({"library/plorn default resources", 0, {0, 0, 0, 0}});
        std::vector<uint8_t> bytes;
        writer.WriteToMemory(bytes);
        SerializedAssetFile* file = nullptr;
        ASSERT_EQ(OpenResult(bytes, 0, &file), 0);
        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        EXPECT_EQ(file->GetScriptTypes()[0].fileIndex, 1);
        EXPECT_EQ(file->GetScriptTypes()[0].localIdentifier, 12000);
        // The first object's class ID is rewritten from 114 and it gets no script type index. The
        // second object's class is rewritten from 243 to 273.
        EXPECT_EQ(file->GetObjects()[0].classID, 218); // the built-in terrain script
        EXPECT_EQ(file->GetObjects()[0].scriptTypeIndex, -1);
        EXPECT_EQ(file->GetObjects()[1].classID, 273);
        file->Release();
    }
    // A behaviour type whose tree has a variable-size field before "m_Script" cannot be extracted.
    TypeTree bad;
    bad.SetType(0, "MonoBehaviour");
    bad.SetName(0, "Base");
    int s = bad.AddChild(0);
    bad.SetType(s, "string");
    bad.SetName(s, "m_Name");
    int script = bad.AddChild(0);
    bad.SetType(script, "PPtr<MonoScript>");
    bad.SetName(script, "m_Script");
    // The string node has no byte size set, so the position of m_Script cannot be fixed. The whole
    // open then fails with -1 instead of skipping just this object.
    bad.Node(script).m_ByteSize = 12;
    SerializedFileWriterSettings settings;
    settings.formatVersion = 9;
    SerializedFileWriter writer(settings);
    writer.AddObjectBytes(1, 114, std::vector<uint8_t>(16, 0), &bad);
    std::vector<uint8_t> bytes;
    writer.WriteToMemory(bytes);
    LogCapture log;
    EXPECT_EQ(OpenResult(bytes), -1);
    EXPECT_EQ(log.Count("Script extraction failure"), 1);
}

TEST_F(SerializedFileFormatTest, BigEndianScriptTypesAndTreesComeOutSwappedCorrectly)
{
    for (int version : {11, 13, 14, 15, 16, 17})
    {
        SCOPED_TRACE(version);
        SerializedFileWriterSettings settings;
        settings.formatVersion = version;
        settings.bigEndian = true;
        SerializedFileWriter writer(settings);
        // The local identifier is wider than 32 bits. Below version 14 only its low 32 bits,
        // 0x22334455, are expected to survive.
        int16_t script = writer.AddScriptType(2, 0x1122334455ll);
        TypeTree tree;
        tree.SetType(0, "MonoBehaviour");
        tree.SetName(0, "Base");
        int child = tree.AddChild(0);
        tree.SetType(child, "int");
        tree.SetName(child, "m_Value");
        tree.Node(child).m_ByteSize = 4;
        tree.Node(0).m_ByteSize = 4;
        // Four data bytes match the root's byte size of 4. Passing the returned index links the
        // object to script type 0.
        writer.AddObjectBytes(5, 114, {0, 0, 1, 0}, &tree, script);
        std::vector<uint8_t> bytes;
        writer.WriteToMemory(bytes);
        SerializedAssetFile* file = nullptr;
        ASSERT_EQ(OpenResult(bytes, 0, &file), 0);
        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        EXPECT_EQ(file->GetScriptTypes()[0].fileIndex, 2);
        EXPECT_EQ(file->GetScriptTypes()[0].localIdentifier, version >= 14 ? 0x1122334455ll : 0x22334455ll);
        ASSERT_EQ(file->GetObjects().size(), 1u);
        EXPECT_EQ(file->GetObjects()[0].scriptTypeIndex, 0);
        const SerializedType& type = file->GetTypes().begin()->second;
        ASSERT_TRUE(type.tree);
        EXPECT_STREQ(type.tree->Name(1), "m_Value");
        EXPECT_EQ(type.tree->Node(1).m_ByteSize, 4);
        if (version >= 13)
        {
            EXPECT_EQ(type.scriptID[0], 0u);
            // The expected words 0x22334455 and 0x11 are the low 32 bits and the remaining high
            // bits of 0x1122334455, preceded by a zero word.
            EXPECT_EQ(type.scriptID[1], 0x22334455u);
            EXPECT_EQ(type.scriptID[2], 0x11u);
        }
        file->Release();
    }
}

TEST_F(SerializedFileFormatTest, ARenamedGainedAndLostLayoutReadsThroughTheConvertingReader)
{
    // Registers the rename for classes derived from NamedObject, so a stored m_OldPath is read
    // into m_PathName. The table is global, which is why it is cleared after the loops.
    AddRenamedFieldForDerived("NamedObject", "m_OldPath", "m_PathName");
    OldTextAsset old;
    TypeTree tree = BuildTree(old);
    // The tree is built from the old struct, then its root type is set to the current class name
    // so the file claims a TextAsset.
    tree.SetType(0, "TextAsset");
    for (int version : {9, 12, 16, 17})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << version << (bigEndian ? " big" : " little"));
            SerializedFileWriterSettings settings;
            settings.formatVersion = version;
            settings.bigEndian = bigEndian;
            SerializedFileWriter writer(settings);
            // WriteValue lays out the old struct in the file's byte order, swapping when
            // kTransferSwapEndianess is passed for big-endian files.
            writer.AddObjectBytes(1, TextAsset::kClassID, WriteValue(old, bigEndian ? uint32_t(kTransferSwapEndianess) : 0u),
                                  &tree);
            std::vector<uint8_t> bytes;
            writer.WriteToMemory(bytes);
            SerializedAssetFile* file = nullptr;
            ASSERT_EQ(OpenResult(bytes, 0, &file), 0);
            TextAsset* asset = CreateObject<TextAsset>();
            bool converted = false;
            const TypeTree* stored = nullptr;
            LogCapture log;
            // stored receives the tree the file holds for this type, and converted reports that
            // the converting reader was used.
            ASSERT_TRUE(file->ReadObject(1, CreationMode::Normal, true, &stored, &converted, *asset));
            EXPECT_TRUE(converted);
            EXPECT_EQ(stored, file->GetTypes().begin()->second.tree.get());
            EXPECT_EQ(asset->GetName(), "notes");
            EXPECT_EQ(asset->m_Script, "print(1)");
            EXPECT_EQ(asset->m_PathName, "Assets/notes.txt"); // found under its old name
            EXPECT_EQ(asset->m_Added, 42);                    // gained: the value Reset gave it
            EXPECT_EQ(asset->m_Scale, 2.5f);                  // double -> float
            // Dropping m_Lost, renaming m_OldPath and narrowing the double must all happen without
            // any log message.
            EXPECT_TRUE(log.Take().empty());
            DestroySingleObject(asset);
            file->Release();
        }
    GetRenamedFieldTable().Clear();
}

TEST_F(SerializedFileFormatTest, TheSameLayoutWithTypeTreesReadsWithTheBinaryReaderAfterOneComparison)
{
    TextAsset* source = CreateObject<TextAsset>();
    source->SetName("same");
    source->m_Script = "x";
    source->m_Added = 7;
    SerializedFileWriterSettings settings;
    settings.formatVersion = 16;
    SerializedFileWriter writer(settings);
    // Both objects are written from the same instance through the current Transfer, so the stored
    // tree matches the class's own layout.
    writer.AddObject(1, *source);
    writer.AddObject(2, *source);
    std::vector<uint8_t> bytes;
    writer.WriteToMemory(bytes);
    SerializedAssetFile* file = nullptr;
    ASSERT_EQ(OpenResult(bytes, 0, &file), 0);
    // Before any read the comparison result is -1. After both objects are read it is 0, and both
    // reads used the binary reader.
    EXPECT_EQ(file->GetTypes().at(49).equalsCurrent, -1);
    for (int64_t id : {1, 2})
    {
        TextAsset* read = CreateObject<TextAsset>();
        bool converted = true;
        ASSERT_TRUE(file->ReadObject(id, CreationMode::Normal, false, nullptr, &converted, *read));
        EXPECT_FALSE(converted);
        EXPECT_EQ(read->m_Added, 7);
        EXPECT_EQ(read->GetName(), "same");
        DestroySingleObject(read);
    }
    EXPECT_EQ(file->GetTypes().at(49).equalsCurrent, 0);
    file->Release();
    DestroySingleObject(source);
}
