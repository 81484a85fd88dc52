/*
 * Collects objects, their types, script type references and external references, then lays them
 * out as one serialized file of the chosen format version. AddObject serializes an object through
 * WriteObjectToBytes and, when type trees are on, generates its tree; AddObjectBytes and
 * FindOrAddType merge objects with the same class ID and script type index into one pending type.
 * WriteToMemory sorts a copy of the objects by path ID, has WriteMetadata emit the type table,
 * object table, script types and externals, and places object bytes at 8-byte boundaries behind a
 * 20-byte header. All tables must be filled before WriteToMemory, and AddScriptType's call order
 * fixes the indices objects refer to.
 */
#include "Serialization/SerializedFile/SerializedFileWriter.h"
#include "Core/Log/Log.h"
#include "Core/Object/Object.h"
#include "Serialization/Streams/ByteSwap.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Appends metadata values to the caller's vector, byte-swapping multi-byte values for big-endian
// files. Alignment counts from the vector's size at construction, so over a buffer that already
// holds a byte-order byte it aligns relative to the metadata's own first byte.
class MetadataWriter
{
public:
    MetadataWriter(std::vector<uint8_t>& out, bool swap) : m_Out(out), m_Begin(out.size()), m_Swap(swap) {}
    template <class T> void Put(T value)
    {
        if (m_Swap && sizeof(T) > 1)
            SwapEndianBytes(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        // Bytes are copied in memory order, so an unswapped value comes out in the host's byte
        // order.
        m_Out.insert(m_Out.end(), p, p + sizeof(T));
    }
    void PutString(const std::string& text)
    {
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        // Strings are NUL-terminated with no length prefix; an empty string is a single zero byte.
        m_Out.push_back(0);
    }
    void Align()
    {
        // Pads with zeros to the next multiple of 4 counted from m_Begin; an aligned position gets
        // nothing.
        while ((m_Out.size() - m_Begin) % 4 != 0)
            m_Out.push_back(0);
    }

private:
    std::vector<uint8_t>& m_Out;
    size_t m_Begin;
    bool m_Swap;
};

// Most significant byte first; used for the header fields, which are stored this way in both byte
// orders.
void PutBigEndian32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

// A 128-bit digest of the tree's blob form (FNV-1a over two seeds); readers keep it without consulting it.
void HashTree(const TypeTree& tree, uint32_t hash[4])
{
    std::vector<uint8_t> blob;
    // The blob is built unswapped, so the digest is the same for little- and big-endian files.
    tree.WriteTypeTree(blob, false);
    uint64_t a = 14695981039346656037ull, b = 1099511628211ull * 31;
    for (uint8_t byte : blob)
    {
        a = (a ^ byte) * 1099511628211ull;
        b = (b ^ byte) * 0x100000001b3ull + 7;
    }
    // The low and high halves of each 64-bit state become the four words.
    hash[0] = uint32_t(a);
    hash[1] = uint32_t(a >> 32);
    hash[2] = uint32_t(b);
    hash[3] = uint32_t(b >> 32);
}
} // namespace

SerializedFileWriter::SerializedFileWriter(SerializedFileWriterSettings settings) : m_Settings(std::move(settings))
{
}

// The first object of a class ID and script type index pair fixes the stored tree; trees passed
// later for the same pair are ignored. The search is linear over all pending types.
int SerializedFileWriter::FindOrAddType(int32_t classID, int16_t scriptTypeIndex, const TypeTree* tree)
{
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].classID == classID && m_Types[i].scriptTypeIndex == scriptTypeIndex)
            return int(i);
    // hasTree records whether a tree was given; without one the pending tree stays
    // default-constructed.
    PendingType type{classID, scriptTypeIndex, TypeTree(), tree != nullptr};
    if (tree)
        type.tree = *tree;
    m_Types.push_back(std::move(type));
    return int(m_Types.size() - 1);
}

// Example: a script type with scriptTypeIndex 2 gets key -3 in version 15, its index in m_Types in
// version 17, and class ID 114 in version 12.
int32_t SerializedFileWriter::TypeKey(int typeIndex) const
{
    const PendingType& type = m_Types[size_t(typeIndex)];
    if (m_Settings.formatVersion >= 17)
        return typeIndex;
    if (m_Settings.formatVersion >= 13 && type.classID == kMonoBehaviourClassID && type.scriptTypeIndex >= 0)
        return -1 - type.scriptTypeIndex;
    return type.classID;
}

int16_t SerializedFileWriter::AddScriptType(int32_t fileIndex, int64_t localIdentifier)
{
    // Indices are handed out in call order from 0.
    m_ScriptTypes.push_back({fileIndex, localIdentifier});
    return int16_t(m_ScriptTypes.size() - 1);
}

bool SerializedFileWriter::AddObject(int64_t pathID, Object& object, int16_t scriptTypeIndex)
{
    // Objects are written with the persistent-file options, swapped for big-endian files, with
    // pointers remapped through m_Mapping; on failure nothing is added.
    uint32_t options = kTransferSerializedFile | kTransferPersistentFile;
    if (m_Settings.bigEndian)
        options |= kTransferSwapEndianess;
    std::vector<uint8_t> bytes;
    if (!WriteObjectToBytes(object, bytes, options, m_Mapping))
        return false;
    TypeTree tree;
    bool withTree = m_Settings.typeTrees;
    if (withTree)
        GenerateTypeTree(object, tree, kTransferSerializedFile);
    // The class ID comes from the object's virtual class, so a derived object is filed under its
    // own type.
    AddObjectBytes(pathID, object.GetClassIDVirtual(), std::move(bytes), withTree ? &tree : nullptr,
                   scriptTypeIndex);
    return true;
}

void SerializedFileWriter::AddObjectBytes(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes,
                                          const TypeTree* tree, int16_t scriptTypeIndex)
{
    // With trees off the tree is dropped, so the pending type has hasTree false and a zero hash.
    int typeIndex = FindOrAddType(classID, scriptTypeIndex, m_Settings.typeTrees ? tree : nullptr);
    m_Objects.push_back({pathID, typeIndex, std::move(bytes)});
}

// dataOffset and starts only affect the stored byte starts. WriteToMemory's first pass calls this
// with zeros just to measure the size, which therefore must not depend on those values; every
// field written has a fixed width for a given version and content.
void SerializedFileWriter::WriteMetadata(std::vector<uint8_t>& out, uint32_t dataOffset,
                                         const std::vector<uint32_t>& starts) const
{
    const int v = m_Settings.formatVersion;
    const bool swap = m_Settings.bigEndian;
    MetadataWriter w(out, swap);
    // Engine version from 7, target platform from 8, type-tree flag from 13.
    if (v >= 7)
        w.PutString(m_Settings.engineVersion);
    if (v >= 8)
        w.Put<int32_t>(m_Settings.targetPlatform);
    bool trees = m_Settings.typeTrees;
    if (v >= 13)
        w.Put<uint8_t>(trees ? 1 : 0);

    if (v >= 13)
    {
        w.Put<int32_t>(int32_t(m_Types.size()));
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const PendingType& type = m_Types[i];
            int32_t key = TypeKey(int(i));
            // Version 17 writes the class ID, a stripped byte of 0 and the script type index;
            // earlier versions write only the key.
            if (v >= 17)
            {
                w.Put<int32_t>(type.classID);
                w.Put<uint8_t>(0);
                w.Put<int16_t>(type.scriptTypeIndex);
            }
            else
                w.Put<int32_t>(key);
            // Version 17 recognizes script types by the script class ID, earlier versions by a
            // negative key.
            bool isScript = v >= 17 ? type.classID == kMonoBehaviourClassID : key < 0;
            if (isScript)
            {
                // The script ID names the script type: its index and local identifier.
                int64_t local = type.scriptTypeIndex >= 0 ? m_ScriptTypes[size_t(type.scriptTypeIndex)].localIdentifier : 0;
                w.Put<uint32_t>(uint32_t(type.scriptTypeIndex));
                // Low half of the local identifier first, then the high half; the fourth word is a
                // fixed constant.
                w.Put<uint32_t>(uint32_t(local));
                w.Put<uint32_t>(uint32_t(uint64_t(local) >> 32));
                w.Put<uint32_t>(0x5C219u);
            }
            uint32_t hash[4] = {0, 0, 0, 0};
            if (type.hasTree)
                HashTree(type.tree, hash);
            for (uint32_t word : hash)
                w.Put<uint32_t>(word);
            // Writes whatever tree the type holds, the default one when none was given.
            if (trees)
                type.tree.WriteTypeTree(out, swap);
        }
    }
    else if (trees)
    {
        // Before version 13 the type table exists only with trees; without them just a zero count
        // is written.
        w.Put<int32_t>(int32_t(m_Types.size()));
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            w.Put<int32_t>(TypeKey(int(i)));
            // UsesBlobEncoding picks between the blob form and the recursive node form for this
            // version.
            if (TypeTree::UsesBlobEncoding(v))
                m_Types[i].tree.WriteTypeTree(out, swap);
            else
                m_Types[i].tree.WriteTypeTreeRecursive(out, v, swap);
        }
    }
    else
        w.Put<int32_t>(0);
    // Versions 7 to 13 carry one extra zero int32 here.
    if (v >= 7 && v <= 13)
        w.Put<int32_t>(0);

    w.Put<int32_t>(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const PendingObject& object = m_Objects[i];
        const PendingType& type = m_Types[size_t(object.typeIndex)];
        // Example: in version 17 with dataOffset 4096 and an object placed at 4160 the stored
        // start is 64; before version 9 the absolute offset is stored.
        uint32_t start = starts[i] - (v >= 9 ? dataOffset : 0);
        if (v >= 14)
        {
            // From version 14 each entry is aligned to 4 and the path ID is 64-bit; earlier
            // versions truncate it to 32 bits.
            w.Align();
            w.Put<int64_t>(object.pathID);
        }
        else
            w.Put<int32_t>(int32_t(object.pathID));
        w.Put<uint32_t>(start);
        w.Put<uint32_t>(uint32_t(object.bytes.size()));
        w.Put<int32_t>(TypeKey(object.typeIndex));
        // Up to version 16 entries repeat the class ID as 16 bits and the script type index (zero
        // up to version 10), plus a stripped byte from version 15.
        if (v <= 16)
        {
            w.Put<uint16_t>(uint16_t(type.classID));
            w.Put<int16_t>(v <= 10 ? int16_t(0) : type.scriptTypeIndex);
            if (v >= 15)
                w.Put<uint8_t>(0);
        }
    }
    // Script types are written from version 11 only; earlier versions drop them.
    if (v >= 11)
    {
        w.Put<int32_t>(int32_t(m_ScriptTypes.size()));
        for (const ScriptTypeReference& script : m_ScriptTypes)
        {
            w.Put<int32_t>(script.fileIndex);
            if (v >= 14)
            {
                w.Align();
                w.Put<int64_t>(script.localIdentifier);
            }
            else
                w.Put<int32_t>(int32_t(script.localIdentifier));
        }
    }
    w.Put<int32_t>(int32_t(m_Externals.size()));
    for (const FileReference& external : m_Externals)
    {
        // Each external gets an empty string (6+), then its GUID words and type (5+), then its
        // path.
        if (v >= 6)
            w.PutString("");
        if (v >= 5)
        {
            for (uint32_t word : external.guid)
                w.Put<uint32_t>(word);
            w.Put<int32_t>(external.type);
        }
        w.PutString(external.pathName);
    }
    if (v >= 5)
        w.PutString("");
}

// Rejects versions outside 2 to 17, then builds the complete file in out. Sorting happens on a
// copy of the writer, so this object is unchanged and can be written again.
bool SerializedFileWriter::WriteToMemory(std::vector<uint8_t>& out) const
{
    const int v = m_Settings.formatVersion;
    if (v < 2 || v > kNewestSerializedFileVersion)
    {
        ErrorString("Serialized files of format version %d cannot be written", v);
        return false;
    }
    // Objects in ascending path-ID order.
    std::vector<size_t> order(m_Objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // stable_sort keeps objects with equal path IDs in insertion order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_Objects[a].pathID < m_Objects[b].pathID; });
    // The copy duplicates every table and all object bytes.
    SerializedFileWriter sorted = *this;
    for (size_t i = 0; i < order.size(); ++i)
        sorted.m_Objects[i] = m_Objects[order[i]];

    // Rounds up to a multiple of 8: 21 becomes 24, 24 stays 24.
    auto align8 = [](size_t n) { return (n + 7) & ~size_t(7); };
    out.clear();
    // The header is reserved as zeros and filled in once all sizes are known.
    out.resize(kHeaderSize, 0);
    if (v >= kFirstHeaderInFrontVersion)
    {
        // Two passes: the metadata's size decides the data offset, which the byte starts are relative to.
        std::vector<uint32_t> starts(m_Objects.size(), 0);
        std::vector<uint8_t> metadata;
        sorted.WriteMetadata(metadata, 0, starts);
        // Example: 20 header bytes plus 300 metadata bytes give a data offset of 320; a 10-byte
        // object there puts the next object at 336.
        size_t dataOffset = align8(kHeaderSize + metadata.size());
        size_t position = dataOffset;
        for (size_t i = 0; i < starts.size(); ++i)
        {
            starts[i] = uint32_t(position);
            position = align8(position + sorted.m_Objects[i].bytes.size());
        }
        metadata.clear();
        // The second pass holds the real starts and is exactly as long as the first.
        sorted.WriteMetadata(metadata, uint32_t(dataOffset), starts);
        out.insert(out.end(), metadata.begin(), metadata.end());
        // Pads from the end of the metadata to the data offset.
        out.resize(dataOffset, 0);
        for (size_t i = 0; i < starts.size(); ++i)
        {
            // Zero padding brings each object to its 8-byte start.
            out.resize(starts[i], 0);
            out.insert(out.end(), sorted.m_Objects[i].bytes.begin(), sorted.m_Objects[i].bytes.end());
        }
        // Metadata size, file size, version and data offset, then the byte-order flag at byte 16;
        // bytes 17 to 19 stay zero.
        PutBigEndian32(out.data(), uint32_t(metadata.size()));
        PutBigEndian32(out.data() + 4, uint32_t(out.size()));
        PutBigEndian32(out.data() + 8, uint32_t(v));
        PutBigEndian32(out.data() + 12, uint32_t(dataOffset));
        out[16] = m_Settings.bigEndian ? 1 : 0;
    }
    else
    {
        // Objects from offset 24 on, the metadata at the end behind its byte-order byte.
        std::vector<uint32_t> starts(m_Objects.size(), 0);
        size_t position = align8(kHeaderSize);
        out.resize(position, 0);
        for (size_t i = 0; i < starts.size(); ++i)
        {
            // Starts are absolute in this layout, so WriteMetadata gets a data offset of 0.
            starts[i] = uint32_t(position);
            out.resize(position, 0);
            out.insert(out.end(), sorted.m_Objects[i].bytes.begin(), sorted.m_Objects[i].bytes.end());
            position = align8(out.size());
        }
        std::vector<uint8_t> metadata;
        // The byte-order byte counts in the metadata size, and the metadata writer aligns from the
        // byte after it.
        metadata.push_back(m_Settings.bigEndian ? 1 : 0);
        sorted.WriteMetadata(metadata, 0, starts);
        out.insert(out.end(), metadata.begin(), metadata.end());
        PutBigEndian32(out.data(), uint32_t(metadata.size()));
        PutBigEndian32(out.data() + 4, uint32_t(out.size()));
        PutBigEndian32(out.data() + 8, uint32_t(v));
        // This layout has no data offset field value; it stays 0.
        PutBigEndian32(out.data() + 12, 0);
    }
    return true;
}

bool SerializedFileWriter::WriteToFile(const std::string& path) const
{
    std::vector<uint8_t> bytes;
    // The file is built in memory first, so a version error never creates or truncates the file on
    // disk.
    if (!WriteToMemory(bytes))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        ErrorString("Unable to open '%s' for writing", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short fwrite, and its own failure also makes the write fail.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        ErrorString("Unable to write '%s'", path.c_str());
    return ok;
}
