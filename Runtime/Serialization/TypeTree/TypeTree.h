#pragma once
// A description of an object's serialized layout: nodes in pre-order, each with a type and field name,
// its byte size in the stream, a running index and meta flags.
#include <cstdint>
#include <string>
#include <vector>

// 24 bytes; also the on-disk layout of the blob encoding.
struct TypeTreeNode
{
    uint16_t m_Version = 1;
    uint8_t m_Level = 0;
    uint8_t m_IsArray = 0;
    int32_t m_TypeOffset = 0;
    int32_t m_NameOffset = 0;
    int32_t m_ByteSize = -1;
    int32_t m_Index = -1;
    uint32_t m_MetaFlag = 0;
};
static_assert(sizeof(TypeTreeNode) == 24, "type tree nodes are 24 bytes on disk");

// Meta flags of fields.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    kStrongPPtrMask = 0x40,
    kAlignBytesFlag = 0x4000,
    kAnyChildUsesAlignBytesFlag = 0x8000,
    kIgnoreWithInspectorUndoMask = 0x10000,
    kDontAssignIndexFlag = 0x100000,
};

class TypeTree
{
public:
    // One root node: version 1, level 0, not an array, both strings at offset 0 of the own buffer,
    // byte size -1, index -1, meta flags 0.
    TypeTree();

    void Clear();

    // Appends a child of the given node (which must be the deepest open node); returns its index.
    int AddChild(int parent);

    int NodeCount() const { return int(m_Nodes.size()); }
    const TypeTreeNode& Node(int index) const { return m_Nodes[size_t(index)]; }
    TypeTreeNode& Node(int index) { return m_Nodes[size_t(index)]; }

    // Children of node i: the following nodes one level deeper, up to the first that is not deeper.
    int FirstChild(int index) const;
    int NextSibling(int index) const;
    int Parent(int index) const;
    int ChildCount(int index) const;
    int LastChild(int index) const;

    const char* Type(int index) const { return ResolveString(Node(index).m_TypeOffset); }
    const char* Name(int index) const { return ResolveString(Node(index).m_NameOffset); }
    void SetType(int index, const char* type) { Node(index).m_TypeOffset = InternString(type); }
    void SetName(int index, const char* name) { Node(index).m_NameOffset = InternString(name); }

    // Byte offset of the field's data from the object's start (bit 31: from the second range), or -1.
    int32_t ByteOffset(int nodeIndex) const;
    void SetByteOffset(int32_t fieldIndex, int32_t offset);

    // A string reference (bit 31: common buffer) as text; "" for a reference outside its buffer.
    const char* ResolveString(int32_t reference) const;
    // The reference for a string: common strings by offset, else an equal string of the own buffer,
    // else appended to the own buffer.
    int32_t InternString(const char* text);

    // A dot-separated path of field names, matched child by child from the root's children; -1 if none.
    int FindNodeByPath(const char* path) const;

    // Decodes the encoding the file format version uses: blob for version 10 and from 12 on, recursive up
    // to 9 and for 11. Advances cursor. Returns false for truncated or invalid data.
    bool ReadTypeTree(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap);
    // Appends the blob encoding.
    void WriteTypeTree(std::vector<uint8_t>& out, bool swap) const;
    // Appends the recursive encoding of the given file format version.
    void WriteTypeTreeRecursive(std::vector<uint8_t>& out, int fileVersion, bool swap) const;

    const std::vector<TypeTreeNode>& Nodes() const { return m_Nodes; }
    const std::vector<char>& StringBuffer() const { return m_StringBuffer; }

    static bool UsesBlobEncoding(int fileVersion) { return fileVersion == 10 || fileVersion >= 12; }

private:
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap);
    bool ReadRecursive(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap);
    bool ReadRecursiveNode(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap, int level);
    bool ValidateStructure() const;
    void WriteRecursiveNode(std::vector<uint8_t>& out, int index, int fileVersion, bool swap) const;

    std::vector<TypeTreeNode> m_Nodes;
    std::vector<char> m_StringBuffer;
    std::vector<int32_t> m_ByteOffsets;
};

// Equal when the roots are equal: byte sizes, version, level and array flag, type and name strings, bit
// 0x4000 of the meta flags, and children pairwise equal in order.
bool TypeTreesEqual(const TypeTree& a, const TypeTree& b);
