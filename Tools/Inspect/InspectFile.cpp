/*
 * Opens a serialized asset file and prints its header, type table, objects, script types and
 * externals as one JSON document on stdout, followed by an "error" key when opening failed.
 * Objects are listed and decoded only when opening succeeds. For each object, WriteObjects picks a
 * type tree and copies the object's bytes. FieldDecoder then walks that tree over the bytes,
 * emitting one JSON value per node while a shared read position advances. Once a read fails, a
 * failure flag stays set and every later node prints as null, so the JSON stays well formed.
 */
#include "InspectFile.h"
#include "InspectTypeTree.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Serialization/SerializedFile/SerializedAssetFile.h"
#include "Serialization/Streams/ByteSwap.h"
#include "Serialization/Streams/CachedReader.h"
#include "Serialization/Streams/FileBlockSource.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Decodes an object's bytes through a type tree; every read is checked against the object's end.
class FieldDecoder
{
public:
    // The tree and byte vector are held by reference and must outlive the decoder; swap turns on
    // byte swapping for every multi-byte read.
    FieldDecoder(const TypeTree& tree, const std::vector<uint8_t>& bytes, bool swap)
        : m_Tree(tree), m_Bytes(bytes), m_Swap(swap)
    {
    }
    bool Failed() const { return m_Failed; }
    size_t Position() const { return m_Position; }

    // Emits the JSON value for one node and consumes its bytes from the shared position. The order
    // of cases is array, then leaf (handled by Primitive), then a node typed "string" (passed
    // straight through to its first child so it prints as text rather than an object), then a
    // composite. After a failure, or below a depth of 64, it writes null and sets the failure
    // flag.
    void Node(JsonWriter& writer, int node, int depth = 0)
    {
        const TypeTreeNode& n = m_Tree.Node(node);
        const char* type = m_Tree.Type(node);
        if (m_Failed || depth > 64)
        {
            m_Failed = true;
            writer.Null();
            return;
        }
        // In an array node the first child is the size field and its next sibling is the element
        // template; the count is read here as a raw int32.
        if (n.m_IsArray)
        {
            int32_t count = Read<int32_t>();
            int first = m_Tree.FirstChild(node);
            int element = first >= 0 ? m_Tree.NextSibling(first) : -1;
            // The count must be non-negative and no larger than the bytes left; std::min keeps the
            // subtraction from wrapping when the position has run past the end (12 on a 10-byte
            // object gives 0 left). A failing nonzero count sets the failure flag, a zero count
            // with no element template yields an empty value, and in every failing case the count
            // becomes 0.
            if (count < 0 || size_t(count) > m_Bytes.size() - std::min(m_Position, m_Bytes.size()) || element < 0)
            {
                m_Failed = count != 0;
                count = 0;
            }
            const char* elementType = element >= 0 ? m_Tree.Type(element) : "";
            // A char array whose element is a leaf prints as one JSON string; the bound check
            // above ensures count bytes remain, so count 5 at position 4 of 12 bytes takes bytes 4
            // to 8 and leaves the position at 9.
            if (std::strcmp(elementType, "char") == 0 && m_Tree.FirstChild(element) < 0)
            {
                std::string text(reinterpret_cast<const char*>(m_Bytes.data() + m_Position), size_t(count));
                m_Position += size_t(count);
                writer.String(text.c_str(), rapidjson::SizeType(text.size()));
            }
            else
            {
                writer.StartArray();
                // Elements share the one template node, and the loop stops at the first failure.
                for (int32_t i = 0; i < count && !m_Failed; ++i)
                    Node(writer, element, depth + 1);
                writer.EndArray();
            }
        }
        else if (m_Tree.FirstChild(node) < 0)
            Primitive(writer, type, n.m_ByteSize);
        else if (std::strcmp(type, "string") == 0)
            Node(writer, m_Tree.FirstChild(node), depth + 1);
        else
        {
            // A composite prints as an object keyed by child names, in sibling order.
            writer.StartObject();
            for (int child = m_Tree.FirstChild(node); child >= 0; child = m_Tree.NextSibling(child))
            {
                writer.Key(m_Tree.Name(child));
                Node(writer, child, depth + 1);
            }
            writer.EndObject();
        }
        // Alignment applies after the whole node, arrays and strings included, rounding the
        // position up to a multiple of 4: 5 becomes 8, and 8 stays 8.
        if (n.m_MetaFlag & kAlignBytesFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
    }

private:
    // The check compares the position with the size before subtracting, so neither side can wrap.
    // A short read sets the failure flag, returns a zero value and leaves the position unchanged.
    template <class T> T Read()
    {
        T value{};
        if (m_Position > m_Bytes.size() || m_Bytes.size() - m_Position < sizeof(T))
        {
            m_Failed = true;
            return value;
        }
        std::memcpy(&value, m_Bytes.data() + m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swap && sizeof(T) > 1)
            SwapEndianBytes(value);
        return value;
    }

    // Maps engine type names to fixed-width reads. A lone "char" leaf prints as an unsigned
    // number; only char arrays print as text.
    void Primitive(JsonWriter& writer, const char* type, int32_t size)
    {
        if (!std::strcmp(type, "bool"))
            writer.Bool(Read<uint8_t>() != 0);
        else if (!std::strcmp(type, "SInt8"))
            writer.Int(Read<int8_t>());
        else if (!std::strcmp(type, "UInt8") || !std::strcmp(type, "char"))
            writer.Uint(Read<uint8_t>());
        else if (!std::strcmp(type, "SInt16") || !std::strcmp(type, "short"))
            writer.Int(Read<int16_t>());
        else if (!std::strcmp(type, "UInt16") || !std::strcmp(type, "unsigned short"))
            writer.Uint(Read<uint16_t>());
        else if (!std::strcmp(type, "int") || !std::strcmp(type, "SInt32"))
            writer.Int(Read<int32_t>());
        else if (!std::strcmp(type, "unsigned int") || !std::strcmp(type, "UInt32"))
            writer.Uint(Read<uint32_t>());
        else if (!std::strcmp(type, "float"))
            writer.Double(double(Read<float>()));
        else if (!std::strcmp(type, "double"))
            writer.Double(Read<double>());
        else if (!std::strcmp(type, "SInt64") || !std::strcmp(type, "long long"))
            writer.Int64(Read<int64_t>());
        else if (!std::strcmp(type, "UInt64") || !std::strcmp(type, "unsigned long long"))
            writer.Uint64(Read<uint64_t>());
        else
        {
            // An unknown leaf: skip its bytes.
            if (size > 0)
                m_Position += size_t(size);
            // Skipping may push the position past the end; the next Read or array check catches
            // that.
            writer.Null();
        }
    }

    const TypeTree& m_Tree;
    const std::vector<uint8_t>& m_Bytes;
    bool m_Swap;
    // One position is shared across the whole recursive walk.
    size_t m_Position = 0;
    bool m_Failed = false;
};

void WriteHash(JsonWriter& writer, const uint32_t words[4])
{
    // Four zero-padded 8-digit hex words make 32 characters, and 40 bytes leave room for the
    // terminator.
    char text[40];
    snprintf(text, sizeof(text), "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
    writer.String(text);
}

// The current tree of a class, built from a temporary instance; false when the class cannot be created.
bool CurrentTree(int32_t classID, TypeTree& tree)
{
    const ClassInfo* info = GetClassInfo(classID);
    // Unknown, factory-less and abstract classes are refused before any instance is created.
    if (!info || !info->factory || info->isAbstract)
        return false;
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, CreationMode::Normal);
    if (!object)
        return false;
    // The tree is generated with the serialized-file transfer flag, and the instance is destroyed
    // right after; the tree lives on in the caller's object.
    GenerateTypeTree(*object, tree, kTransferSerializedFile);
    DestroySingleObject(object);
    return true;
}

// Writes one JSON object per object entry: its table data first, then "fields" when a tree and a
// byte source are available.
void WriteObjects(JsonWriter& writer, SerializedAssetFile& file)
{
    writer.Key("objects");
    writer.StartArray();
    for (const ObjectInfo& info : file.GetObjects())
    {
        writer.StartObject();
        writer.Key("pathID");
        writer.Int64(info.pathID);
        writer.Key("classID");
        writer.Int(info.classID);
        writer.Key("class");
        writer.String(ClassIDToNameCString(info.classID));
        writer.Key("typeKey");
        writer.Int(info.typeKey);
        writer.Key("scriptTypeIndex");
        writer.Int(info.scriptTypeIndex);
        writer.Key("offset");
        writer.Uint(info.byteStart);
        writer.Key("size");
        writer.Uint(info.byteSize);

        const TypeTree* tree = nullptr;
        // Declared per iteration so a pointer to it stays valid through this object's decode.
        TypeTree current;
        // The file's stored tree for the object's type key wins; the class's current tree is only
        // a fallback.
        auto type = file.GetTypes().find(info.typeKey);
        if (type != file.GetTypes().end() && type->second.tree)
            tree = type->second.tree.get();
        else if (CurrentTree(info.classID, current))
            tree = &current;
        if (tree && file.GetSource())
        {
            // The object's bytes are copied in full, starting at the file's start offset plus the
            // object's byteStart.
            std::vector<uint8_t> bytes(info.byteSize);
            CachedReader reader;
            reader.InitRead(*file.GetSource(), file.GetStartOffset() + info.byteStart, info.byteSize);
            reader.ReadDirect(bytes.data(), bytes.size());
            reader.EndRead();
            FieldDecoder decoder(*tree, bytes, file.IsBigEndian());
            writer.Key("fields");
            decoder.Node(writer, 0);
            // A failure takes precedence. Otherwise, a tree that consumed fewer or more bytes than
            // the object holds (for example 48 of 52) is reported through "fieldsDecodedBytes".
            if (decoder.Failed())
            {
                writer.Key("fieldsError");
                writer.String("the bytes do not match the type tree");
            }
            else if (decoder.Position() != bytes.size())
            {
                writer.Key("fieldsDecodedBytes");
                writer.Uint64(decoder.Position());
            }
        }
        writer.EndObject();
    }
    writer.EndArray();
}
} // namespace

int RunInspectFile(const char* path)
{
    // Allocated with new and handed back through Release at the end rather than delete.
    auto* file = new SerializedAssetFile();
    int result = file->Open(path, FileBlockSource::kSerializedFileBlockSize, kMemBaseObject, 0);

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("path");
    writer.String(path);
    // Header, engine version, platform and types print regardless of the open result.
    const SerializedFileHeader& header = file->GetHeader();
    writer.Key("header");
    writer.StartObject();
    writer.Key("metadataSize");
    writer.Uint(header.metadataSize);
    writer.Key("fileSize");
    writer.Uint(header.fileSize);
    writer.Key("formatVersion");
    writer.Uint(header.formatVersion);
    writer.Key("dataOffset");
    writer.Uint(header.dataOffset);
    writer.Key("bigEndian");
    writer.Bool(header.endianess != 0);
    writer.EndObject();
    writer.Key("engineVersion");
    writer.String(file->GetEngineVersion().c_str());
    writer.Key("targetPlatform");
    writer.Int(file->GetTargetPlatform());
    writer.Key("hasTypeTrees");
    writer.Bool(file->HasTypeTrees());

    writer.Key("types");
    writer.StartArray();
    for (const auto& [key, type] : file->GetTypes())
    {
        writer.StartObject();
        writer.Key("key");
        writer.Int(key);
        writer.Key("classID");
        writer.Int(type.classID);
        writer.Key("scriptTypeIndex");
        writer.Int(type.scriptTypeIndex);
        writer.Key("scriptID");
        WriteHash(writer, type.scriptID);
        writer.Key("hash");
        WriteHash(writer, type.typeHash);
        if (type.tree)
        {
            writer.Key("tree");
            WriteTypeTreeNodeJson(writer, *type.tree, 0);
        }
        writer.EndObject();
    }
    writer.EndArray();

    // Objects need a successfully opened file; script types and externals print either way.
    if (result == SerializedAssetFile::kOpenSucceeded)
        WriteObjects(writer, *file);

    writer.Key("scriptTypes");
    writer.StartArray();
    for (const ScriptTypeReference& script : file->GetScriptTypes())
    {
        writer.StartObject();
        writer.Key("fileIndex");
        writer.Int(script.fileIndex);
        writer.Key("localIdentifier");
        writer.Int64(script.localIdentifier);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("externals");
    writer.StartArray();
    for (const FileReference& external : file->GetExternals())
    {
        writer.StartObject();
        writer.Key("path");
        writer.String(external.pathName.c_str());
        writer.Key("type");
        writer.Int(external.type);
        writer.Key("guid");
        WriteHash(writer, external.guid);
        writer.EndObject();
    }
    writer.EndArray();
    if (result != SerializedAssetFile::kOpenSucceeded)
    {
        // The error key comes last, after everything that could be printed.
        writer.Key("error");
        writer.String(file->GetFailureReason().c_str());
    }
    writer.EndObject();
    printf("%s\n", buffer.GetString());
    file->Release();
    // Exit code 0 on success and 1 for any open failure.
    return result == SerializedAssetFile::kOpenSucceeded ? 0 : 1;
}
