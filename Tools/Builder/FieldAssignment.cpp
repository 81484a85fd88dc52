/*
 * Sets named fields of an engine object from JSON values by patching its serialized bytes.
 * AssignFields writes the object's current bytes and type tree with kPatchOptions and rejects
 * duplicate field names. BytePatcher then walks the tree from the root, copying each node's
 * default bytes or replacing them with the encoding of the JSON value that names it. The patched
 * bytes are read back into the object. The patcher keeps a read position in the defaults and two
 * modes: zero input for array elements past the default count, and muted output for default
 * elements being dropped. References resolve to instance IDs and are checked against the PPtr's
 * target class.
 */
#include "FieldAssignment.h"
#include "JsonFile.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ClassTable.h"
#include "Core/Object/Object.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/TypeTree/TypeTree.h"
#include "Serialization/Visitors/ObjectBytes.h"
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// The transfer options of the patched bytes. Without kTransferPersistentFile a PPtr's bytes carry the
// instance ID in m_FileID, so references are written as instance IDs and read back unchanged.
constexpr uint32_t kPatchOptions = kTransferSerializedFile;
// Bounds the recursion of Node for deeply nested values.
constexpr int kMaxDepth = 64;

// name is null for plain array items; where is the JSON path used in errors. name and value point
// into data that must outlive the patcher.
struct NamedValue
{
    const char* name;
    const rapidjson::Value* value;
    std::string where;
};

// Derivation by the class table, so that references to classes this build does not implement (built-in
// meshes, textures, ...) are checked too.
bool ClassDerivesFrom(int32_t classID, int32_t baseID)
{
    // Follows base classes up to 64 steps, and a negative ID ends the chain. A class two levels
    // below baseID matches on the third step; a class missing from the table gives false.
    for (int steps = 0; steps < 64 && classID >= 0; ++steps)
    {
        if (classID == baseID)
            return true;
        const ClassTableEntry* entry = FindClassTableEntry(classID);
        if (!entry)
            return false;
        classID = entry->baseClassID;
    }
    return false;
}

// The result is -1 when the name is not in the table, and Reference then skips the class check.
int32_t ClassTableIDForName(const std::string& name)
{
    for (int i = 0; i < kClassTableCount; ++i)
        if (kClassTable[i].name == name)
            return kClassTable[i].classID;
    return -1;
}

bool StartsWith(const char* text, const char* prefix)
{
    // Only the first strlen(prefix) characters are compared.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Re-serializes an object's bytes node by node, replacing the nodes that JSON values name. Input comes from
// the default bytes or, for elements added beyond the default count, from zeros; output can be switched off
// to step over input that is dropped.
class BytePatcher
{
public:
    // The tree and input are held by reference and must outlive the patcher.
    BytePatcher(const TypeTree& tree, const std::vector<uint8_t>& input, ReferenceResolver* resolver)
        : m_Tree(tree), m_In(input), m_Resolver(resolver)
    {
    }

    // The root's children take the values, and the root's own alignment is applied last.
    bool Root(const std::vector<NamedValue>& values, const std::string& where)
    {
        return Fields(0, values, where, 0) && AfterNode(0);
    }

    std::vector<uint8_t>& Output() { return m_Out; }
    // AssignFields treats leftover default bytes as a mismatch between the type tree and the
    // bytes.
    bool ConsumedAll() const { return m_InPos == m_In.size(); }
    const BuildError& Error() const { return m_Error; }

private:
    // Returns false, so callers can write return Fail(...).
    bool Fail(const std::string& where, const std::string& reason)
    {
        m_Error.where = where;
        m_Error.reason = reason;
        return false;
    }

    // mapKey is set only by Pair, for a map entry's key node.
    bool Node(int node, const rapidjson::Value* json, const std::string& where, int depth, bool mapKey = false)
    {
        if (depth > kMaxDepth)
            return Fail(where, "the value nests too deeply");
        // null is accepted only for PPtr fields, where it clears the reference.
        if (json && json->IsNull() && !StartsWith(m_Tree.Type(node), "PPtr<"))
            return Fail(where, std::string("null is not a value for a field of type ") + m_Tree.Type(node));
        bool ok;
        if (m_Tree.Node(node).m_IsArray)
            ok = Array(node, json, where, depth);
        else if (m_Tree.FirstChild(node) < 0)
            ok = Leaf(node, json, where, mapKey);
        else if (json && StartsWith(m_Tree.Type(node), "PPtr<"))
            ok = Reference(node, *json, where, depth);
        else
            ok = Struct(node, json, where, depth);
        return ok && AfterNode(node);
    }

    bool AfterNode(int node)
    {
        // Pads to a multiple of 4; for example, position 5 becomes 8. While synthesizing, nothing
        // was read, so the input position stays.
        if (m_Tree.Node(node).m_MetaFlag & kAlignBytesFlag)
        {
            if (!m_Zeros)
                m_InPos = (m_InPos + 3) & ~size_t(3);
            if (m_Emit)
                m_Out.resize((m_Out.size() + 3) & ~size_t(3), 0);
        }
        // Alignment can move the read position past the end of the input.
        if (m_InPos > m_In.size())
            return Fail("", "the default bytes of the object do not match its type tree");
        return true;
    }

    // Reads input bytes (zeros while synthesizing); false when the input is exhausted.
    bool Take(void* data, size_t size)
    {
        if (m_Zeros)
        {
            std::memset(data, 0, size);
            return true;
        }
        // The first test keeps the subtraction from wrapping.
        if (m_InPos > m_In.size() || m_In.size() - m_InPos < size)
            return false;
        std::memcpy(data, m_In.data() + m_InPos, size);
        m_InPos += size;
        return true;
    }

    void Put(const void* data, size_t size)
    {
        // Muted output drops bytes, but Take still advances the input, so dropped elements are
        // stepped over.
        if (!m_Emit)
            return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Out.insert(m_Out.end(), bytes, bytes + size);
    }

    template <class T> void PutValue(T value) { Put(&value, sizeof(T)); }

    bool Array(int node, const rapidjson::Value* json, const std::string& where, int depth)
    {
        // An array node has the size as its first child and the element as the next child.
        int sizeNode = m_Tree.FirstChild(node);
        int element = sizeNode >= 0 ? m_Tree.NextSibling(sizeNode) : -1;
        int32_t count = 0;
        // The count is bounded by the bytes left, so a corrupt count cannot drive a huge loop.
        if (element < 0 || !Take(&count, sizeof(count)) || count < 0 ||
            (!m_Zeros && size_t(count) > m_In.size() - m_InPos))
            return Fail(where, "the default bytes of the object do not match its type tree");
        // With no value, the count and every element are copied unchanged.
        if (!json)
        {
            PutValue(count);
            for (int32_t i = 0; i < count; ++i)
                if (!Node(element, nullptr, where, depth + 1))
                    return false;
            return true;
        }

        const char* elementType = m_Tree.Type(element);
        // Arrays of byte leaves take a JSON string whole; for example, "abc" writes count 3 and
        // then the three bytes, and the default elements are skipped raw.
        bool byteElements = m_Tree.FirstChild(element) < 0 &&
                            (!std::strcmp(elementType, "char") || !std::strcmp(elementType, "UInt8"));
        if (json->IsString() && byteElements)
        {
            if (!m_Zeros)
                m_InPos += size_t(count);
            PutValue(int32_t(json->GetStringLength()));
            Put(json->GetString(), json->GetStringLength());
            return true;
        }

        std::vector<NamedValue> items;
        // Map elements (pairs of two children) also accept an object, whose member names become
        // keys.
        bool pairs = !std::strcmp(elementType, "pair") && m_Tree.ChildCount(element) == 2;
        if (json->IsObject() && pairs)
        {
            for (auto& member : json->GetObject())
                items.push_back({member.name.GetString(), &member.value, JsonPathMember(where, member.name.GetString())});
        }
        else if (json->IsArray())
        {
            size_t i = 0;
            for (auto& item : json->GetArray())
                items.push_back({nullptr, &item, JsonPathIndex(where, i++)});
        }
        else
            return Fail(where, std::string("expected ") + (pairs ? "an object or an array" : "an array") +
                                   ", found " + JsonKindName(*json));
        // The count is written as a 32-bit integer.
        if (items.size() > size_t(std::numeric_limits<int32_t>::max()))
            return Fail(where, "too many elements");

        PutValue(int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
        {
            // With a default count of 2 and 3 items, items 0 and 1 consume default elements and
            // item 2 is read from zeros. The mode is restored after each item.
            bool synthesize = i >= size_t(count);
            bool wasZeros = m_Zeros;
            m_Zeros = m_Zeros || synthesize;
            bool ok = items[i].name ? Pair(element, items[i], depth + 1)
                                    : Node(element, items[i].value, items[i].where, depth + 1);
            m_Zeros = wasZeros;
            if (!ok)
                return false;
        }
        // Step over the default elements that the JSON value leaves out.
        bool wasEmitting = m_Emit;
        m_Emit = false;
        bool ok = true;
        for (int32_t i = int32_t(items.size()); i < count && ok; ++i)
            ok = Node(element, nullptr, where, depth + 1);
        m_Emit = wasEmitting;
        return ok;
    }

    // A map entry from an object member: the member name is the key.
    bool Pair(int pairNode, const NamedValue& entry, int depth)
    {
        // The first child is the key and the second is the value.
        int first = m_Tree.FirstChild(pairNode);
        int second = m_Tree.NextSibling(first);
        // StringRef does not copy, and entry.name stays alive for the call.
        rapidjson::Value key(rapidjson::StringRef(entry.name));
        // Node is not called on the pair node, so its alignment is applied here.
        return Node(first, &key, entry.where, depth + 1, true) && Node(second, entry.value, entry.where, depth + 1) &&
               AfterNode(pairNode);
    }

    bool Struct(int node, const rapidjson::Value* json, const std::string& where, int depth)
    {
        std::vector<NamedValue> values;
        if (json)
        {
            int first = m_Tree.FirstChild(node);
            // Strings, vectors, sets and maps: one array node under the field takes the value.
            if (m_Tree.ChildCount(node) == 1 && m_Tree.Node(first).m_IsArray && std::strcmp(m_Tree.Type(node), "string"))
                return Node(first, json, where, depth + 1);
            if (json->IsString() && m_Tree.ChildCount(node) == 1 && m_Tree.Node(first).m_IsArray)
                return Node(first, json, where, depth + 1);
            if (!std::strcmp(m_Tree.Type(node), "string"))
                return Fail(where, std::string("expected a string, found ") + JsonKindName(*json));
            if (json->IsObject())
            {
                for (auto& member : json->GetObject())
                    values.push_back({member.name.GetString(), &member.value,
                                      JsonPathMember(where, member.name.GetString())});
            }
            else if (json->IsArray())
            {
                // Positional form: one value per field, in field order.
                if (int(json->Size()) != m_Tree.ChildCount(node))
                    return Fail(where, std::string("expected ") + std::to_string(m_Tree.ChildCount(node)) +
                                           " values for a " + m_Tree.Type(node) + ", found " +
                                           std::to_string(json->Size()));
                // Positional form: a struct with three fields takes [1,2,3], each value named
                // after its field so that Fields matches it.
                rapidjson::SizeType i = 0;
                for (int child = first; child >= 0; child = m_Tree.NextSibling(child), ++i)
                    values.push_back({m_Tree.Name(child), &(*json)[i], JsonPathIndex(where, i)});
            }
            else
                return Fail(where, std::string("expected an object for a field of type ") + m_Tree.Type(node) +
                                       ", found " + JsonKindName(*json));
        }
        // With no value, values stays empty and every child keeps its default bytes.
        return Fields(node, values, where, depth);
    }

    // Walks the children of node, each with the value named after it (or none).
    bool Fields(int node, const std::vector<NamedValue>& values, const std::string& where, int depth)
    {
        // Unknown names are rejected before any child is written, and the error lists the known
        // field names.
        for (const NamedValue& value : values)
        {
            bool known = false;
            for (int child = m_Tree.FirstChild(node); child >= 0 && !known; child = m_Tree.NextSibling(child))
                known = !std::strcmp(m_Tree.Name(child), value.name);
            if (!known)
            {
                std::string names;
                for (int child = m_Tree.FirstChild(node); child >= 0; child = m_Tree.NextSibling(child))
                    names += std::string(names.empty() ? "" : ", ") + "\"" + m_Tree.Name(child) + "\"";
                return Fail(value.where, std::string("unknown field \"") + value.name + "\" of " + m_Tree.Type(node) +
                                             " (its fields: " + (names.empty() ? "none" : names) + ")");
            }
        }
        // Children are visited in tree order, which is byte order. When a name appears twice, the
        // last value is used.
        for (int child = m_Tree.FirstChild(node); child >= 0; child = m_Tree.NextSibling(child))
        {
            const NamedValue* match = nullptr;
            for (const NamedValue& value : values)
                if (!std::strcmp(m_Tree.Name(child), value.name))
                    match = &value;
            if (!Node(child, match ? match->value : nullptr, match ? match->where : where, depth + 1))
                return false;
        }
        return true;
    }

    bool Reference(int node, const rapidjson::Value& json, const std::string& where, int depth)
    {
        // A null value leaves instance ID 0.
        int32_t instanceID = 0;
        if (!json.IsNull())
        {
            if (!m_Resolver)
                return Fail(where, "references are not allowed here");
            int32_t classID = 0;
            std::string reason;
            if (!m_Resolver->Resolve(json, instanceID, classID, reason))
                return Fail(where, reason);
            std::string type = m_Tree.Type(node);
            // Strips "PPtr<" and ">"; for example, "PPtr<Mesh>" gives "Mesh".
            std::string target = type.substr(5, type.size() - 6);
            int32_t targetID = ClassTableIDForName(target);
            if (targetID >= 0 && !ClassDerivesFrom(classID, targetID))
            {
                const ClassTableEntry* entry = FindClassTableEntry(classID);
                std::string name = entry ? std::string(entry->name) : std::to_string(classID);
                return Fail(where, "the reference names a " + name + ", but the field holds a " + target);
            }
        }
        // The default reference bytes are walked silently to move the read position, then replaced
        // by a 4-byte instance ID and an 8-byte zero.
        bool wasEmitting = m_Emit;
        m_Emit = false;
        bool ok = Fields(node, {}, where, depth);
        m_Emit = wasEmitting;
        if (!ok)
            return false;
        // The patched bytes carry instance IDs; the file writer maps them to (file ID, path ID).
        PutValue(instanceID);
        PutValue(int64_t(0));
        return true;
    }

    bool Leaf(int node, const rapidjson::Value* json, const std::string& where, bool mapKey)
    {
        const char* type = m_Tree.Type(node);
        // Only leaves of 0 to 8 bytes are handled.
        int32_t size = m_Tree.Node(node).m_ByteSize;
        if (size < 0 || size > 8)
            return Fail(where, std::string("a field of type ") + type + " has no fixed size");
        uint8_t bytes[8] = {};
        // Default bytes are consumed even when a value replaces them, to keep the read position in
        // step with the tree.
        if (!Take(bytes, size_t(size)))
            return Fail(where, "the default bytes of the object do not match its type tree");
        if (!json)
        {
            Put(bytes, size_t(size));
            return true;
        }

        rapidjson::Value parsedKey;
        // Map keys arrive as text and are parsed by the key's numeric type; a leading '-' selects
        // signed parsing.
        if (mapKey && json->IsString() && std::strcmp(type, "char") != 0)
        {
            // Object members name map keys as text; a numeric key type takes the text as a number.
            const char* text = json->GetString();
            char* end = nullptr;
            // errno is cleared so that a range error from the conversion can be detected.
            errno = 0;
            if (!std::strcmp(type, "float") || !std::strcmp(type, "double"))
                parsedKey.SetDouble(std::strtod(text, &end));
            else if (text[0] == '-')
                parsedKey.SetInt64(std::strtoll(text, &end, 10));
            else
                parsedKey.SetUint64(std::strtoull(text, &end, 10));
            // Rejects an empty key, trailing text or an out-of-range number; for example, "12a"
            // fails.
            if (!*text || *end || errno)
                return Fail(where, std::string("the key \"") + text + "\" is not a number");
            json = &parsedKey;
        }

        if (!std::strcmp(type, "bool"))
        {
            if (!json->IsBool())
                return Fail(where, std::string("expected a boolean, found ") + JsonKindName(*json));
            // A bool is written as one byte, 0 or 1.
            PutValue(uint8_t(json->GetBool() ? 1 : 0));
            return true;
        }
        if (!std::strcmp(type, "float") || !std::strcmp(type, "double"))
        {
            if (!json->IsNumber())
                return Fail(where, std::string("expected a number, found ") + JsonKindName(*json));
            double value = json->GetDouble();
            // A finite value beyond float range is rejected; for example, 1e39 fails for a 4-byte
            // float.
            if (size == 4)
            {
                if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
                    return Fail(where, "the number does not fit a float");
                PutValue(float(value));
            }
            else
                PutValue(value);
            return true;
        }
        // UInt8 also accepts true and false.
        if (!std::strcmp(type, "UInt8") && json->IsBool())
        {
            PutValue(uint8_t(json->GetBool() ? 1 : 0));
            return true;
        }

        struct IntegerType
        {
            const char* name;
            int64_t low;
            uint64_t high;
        };
        // Holds the allowed range for each type name. char spans INT8_MIN to UINT8_MAX, so both
        // signed and unsigned bytes fit.
        static const IntegerType kIntegers[] = {
            {"SInt8", INT8_MIN, INT8_MAX},      {"UInt8", 0, UINT8_MAX},         {"char", INT8_MIN, UINT8_MAX},
            {"SInt16", INT16_MIN, INT16_MAX},   {"short", INT16_MIN, INT16_MAX}, {"UInt16", 0, UINT16_MAX},
            {"unsigned short", 0, UINT16_MAX},  {"int", INT32_MIN, INT32_MAX},   {"SInt32", INT32_MIN, INT32_MAX},
            {"unsigned int", 0, UINT32_MAX},    {"UInt32", 0, UINT32_MAX},       {"SInt64", INT64_MIN, INT64_MAX},
            {"long long", INT64_MIN, INT64_MAX}, {"UInt64", 0, UINT64_MAX},     {"unsigned long long", 0, UINT64_MAX},
        };
        for (const IntegerType& integer : kIntegers)
        {
            if (std::strcmp(type, integer.name) != 0)
                continue;
            if (!json->IsInt64() && !json->IsUint64())
                return Fail(where, std::string("expected an integer, found ") +
                                       (json->IsNumber() ? "a fraction" : JsonKindName(*json)));
            // A negative value is tested against low and others against high. For UInt8, -1 fails
            // on low and 300 fails on 255.
            bool fits = json->IsInt64() ? json->GetInt64() >= integer.low &&
                                              (json->GetInt64() < 0 || uint64_t(json->GetInt64()) <= integer.high)
                                        : json->GetUint64() <= integer.high;
            if (!fits)
                return Fail(where, std::string("the number does not fit the field's type ") + type);
            // The value's two's-complement bits are truncated to the field size; -1 into SInt16
            // gives two 0xFF bytes.
            uint64_t bits = json->IsInt64() ? uint64_t(json->GetInt64()) : json->GetUint64();
            // Little-endian: the low bytes of the value are the field.
            for (int32_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(bits >> (8 * i));
            Put(bytes, size_t(size));
            return true;
        }
        // Types outside this table, bool and floating point are refused.
        return Fail(where, std::string("fields of type ") + type + " cannot be set from JSON");
    }

    const TypeTree& m_Tree;
    const std::vector<uint8_t>& m_In;
    ReferenceResolver* m_Resolver;
    std::vector<uint8_t> m_Out;
    // The position in the default bytes; it does not move while synthesizing zeros.
    size_t m_InPos = 0;
    // True while array elements past the default count are read as zeros.
    bool m_Zeros = false;
    // False while default elements that the JSON leaves out are being stepped over.
    bool m_Emit = true;
    BuildError m_Error;
};
} // namespace

bool AssignFields(Object& object, const std::vector<FieldAssignment>& fields, ReferenceResolver* resolver,
                  BuildError& error)
{
    // With no fields, the object is left untouched and nothing is serialized.
    if (fields.empty())
        return true;
    std::vector<uint8_t> defaults;
    if (!WriteObjectToBytes(object, defaults, kPatchOptions))
    {
        error.where = fields.front().where;
        error.reason = "the object's fields could not be written";
        return false;
    }
    TypeTree tree;
    // The tree uses the same options as the default bytes, so their nodes line up.
    GenerateTypeTree(object, tree, kPatchOptions);

    std::vector<NamedValue> values;
    for (const FieldAssignment& field : fields)
    {
        // A repeated field is reported at its second place and names the first.
        for (const NamedValue& earlier : values)
            if (field.field == earlier.name)
            {
                error.where = field.where;
                error.reason = "the field \"" + field.field + "\" is already set (" + earlier.where + ")";
                return false;
            }
        // The name points into fields, which outlives the patcher.
        values.push_back({field.field.c_str(), field.value, field.where});
    }

    BytePatcher patcher(tree, defaults, resolver);
    if (!patcher.Root(values, fields.front().where))
    {
        error.where = patcher.Error().where;
        error.reason = patcher.Error().reason;
        return false;
    }
    // Leftover input or a failed read means the bytes and the type tree disagree.
    if (!patcher.ConsumedAll() || !ReadObjectFromBytes(object, patcher.Output(), kPatchOptions))
    {
        error.where = fields.front().where;
        error.reason = "the class's transfer does not read back the fields its type tree describes";
        return false;
    }
    return true;
}
