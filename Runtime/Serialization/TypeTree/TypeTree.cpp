/*
 * Holds a type tree as a flat vector of nodes in pre-order, with a local string buffer and a
 * per-field byte-offset table. Each node's m_Level is its depth, and first child, next sibling and
 * parent are all found by scanning levels. Type and name are int32 string references: with
 * kCommonStringReferenceBit set they are offsets into the common buffer, otherwise into the local
 * buffer. Trees are read and written in two encodings: a blob of raw node records followed by the
 * string buffer, and a recursive form that spells out each node's strings and version-dependent
 * fields. ReadTypeTree reads and rolls back on failure; TypeTreesEqual compares two layouts.
 */
#include "Serialization/TypeTree/TypeTree.h"
#include "Core/Log/Log.h"
#include "Serialization/TypeTree/CommonStrings.h"
#include <cstring>

namespace
{
// Limits for the recursive encoding: deeper nesting, or more children under one node, is treated
// as a corrupt header.
constexpr int kMaxRecursiveChildren = 5000;
constexpr int kMaxRecursiveDepth = 50;
const char kInvalidHeaderMessage[] = "Fatal error while reading file. Header is invalid!";

uint32_t SwapBytes32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Checks that four bytes remain before reading, and memcpy reads at any alignment. The cursor
// moves only on success.
bool ReadU32(const uint8_t*& cursor, const uint8_t* end, bool swap, uint32_t& out)
{
    if (end - cursor < 4)
        return false;
    memcpy(&out, cursor, 4);
    if (swap)
        out = SwapBytes32(out);
    cursor += 4;
    return true;
}

bool ReadI32(const uint8_t*& cursor, const uint8_t* end, bool swap, int32_t& out)
{
    uint32_t v;
    if (!ReadU32(cursor, end, swap, v))
        return false;
    out = int32_t(v);
    return true;
}

// The NUL is searched only up to end, so a string without one inside the data fails instead of
// reading past it. On success the cursor sits just after the NUL.
bool ReadCString(const uint8_t*& cursor, const uint8_t* end, std::string& out)
{
    const void* nul = memchr(cursor, 0, size_t(end - cursor));
    if (!nul)
        return false;
    out.assign(reinterpret_cast<const char*>(cursor), static_cast<const uint8_t*>(nul) - cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return true;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v, bool swap)
{
    if (swap)
        v = SwapBytes32(v);
    uint8_t bytes[4];
    memcpy(bytes, &v, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendCString(std::vector<uint8_t>& out, const char* s)
{
    out.insert(out.end(), s, s + strlen(s) + 1);
}
} // namespace

TypeTree::TypeTree()
{
    Clear();
}

void TypeTree::Clear()
{
    // Leaves one default node, so the root at index 0 always exists after clearing.
    m_Nodes.assign(1, TypeTreeNode());
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

// Appends at the end, which keeps the pre-order layout only when parent is the last node or one of
// its ancestors. With levels [0, 1, 1], AddChild(1) appends a level-2 node after index 2, and that
// node then reads as a child of index 2.
int TypeTree::AddChild(int parent)
{
    TypeTreeNode node;
    node.m_Level = uint8_t(m_Nodes[size_t(parent)].m_Level + 1);
    m_Nodes.push_back(node);
    return int(m_Nodes.size()) - 1;
}

// In pre-order, a first child directly follows its parent one level deeper: levels [0, 1, 2, 2, 1]
// give FirstChild(1) = 2 and FirstChild(2) = -1.
int TypeTree::FirstChild(int index) const
{
    size_t next = size_t(index) + 1;
    if (next < m_Nodes.size() && m_Nodes[next].m_Level == m_Nodes[size_t(index)].m_Level + 1)
        return int(next);
    return -1;
}

// Skips deeper nodes, which are descendants, and stops at a shallower one where the parent's
// subtree ends. In [0, 1, 2, 2, 1], NextSibling(1) = 4 and NextSibling(3) = -1.
int TypeTree::NextSibling(int index) const
{
    uint8_t level = m_Nodes[size_t(index)].m_Level;
    for (size_t i = size_t(index) + 1; i < m_Nodes.size(); ++i)
    {
        if (m_Nodes[i].m_Level == level)
            return int(i);
        if (m_Nodes[i].m_Level < level)
            return -1;
    }
    return -1;
}

// The parent is the nearest earlier node with a smaller level: in [0, 1, 2, 2, 1], Parent(3) = 1
// and Parent(0) = -1.
int TypeTree::Parent(int index) const
{
    uint8_t level = m_Nodes[size_t(index)].m_Level;
    for (int i = index - 1; i >= 0; --i)
        if (m_Nodes[size_t(i)].m_Level < level)
            return i;
    return -1;
}

// Each step of NextSibling scans past descendants, so the cost grows with the size of the subtree,
// not just the child count.
int TypeTree::ChildCount(int index) const
{
    int count = 0;
    for (int c = FirstChild(index); c >= 0; c = NextSibling(c))
        ++count;
    return count;
}

int TypeTree::LastChild(int index) const
{
    int last = -1;
    for (int c = FirstChild(index); c >= 0; c = NextSibling(c))
        last = c;
    return last;
}

// Keyed by the node's m_Index, not its position in m_Nodes. Nodes with index -1, or with no stored
// offset, give -1.
int32_t TypeTree::ByteOffset(int nodeIndex) const
{
    int32_t fieldIndex = Node(nodeIndex).m_Index;
    if (fieldIndex < 0 || size_t(fieldIndex) >= m_ByteOffsets.size())
        return -1;
    return m_ByteOffsets[size_t(fieldIndex)];
}

void TypeTree::SetByteOffset(int32_t fieldIndex, int32_t offset)
{
    if (fieldIndex < 0)
        return;
    // Entries added between the old end and fieldIndex are filled with -1, so unset fields read
    // back as -1.
    if (m_ByteOffsets.size() <= size_t(fieldIndex))
        m_ByteOffsets.resize(size_t(fieldIndex) + 1, -1);
    m_ByteOffsets[size_t(fieldIndex)] = offset;
}

// Invalid references give "" rather than a null pointer, so the result can go straight to strcmp.
// A local reference counts only if a NUL follows it inside the buffer.
const char* TypeTree::ResolveString(int32_t reference) const
{
    if (reference & kCommonStringReferenceBit)
    {
        uint32_t offset = uint32_t(reference) & 0x7FFFFFFFu;
        return offset < kCommonStringBufferSize ? GetCommonStringBuffer() + offset : "";
    }
    if (reference < 0 || size_t(reference) >= m_StringBuffer.size())
        return "";
    const char* s = m_StringBuffer.data() + reference;
    return memchr(s, 0, m_StringBuffer.size() - size_t(reference)) ? s : "";
}

int32_t TypeTree::InternString(const char* text)
{
    // The common buffer is tried first, so a common name becomes a flagged offset and adds nothing
    // to the local buffer.
    int32_t common = FindCommonStringOffset(text);
    if (common >= 0)
        return common | kCommonStringReferenceBit;
    size_t length = strlen(text);
    // Looks for an equal existing entry first, so repeated names share one copy; strnlen is
    // bounded by the bytes left in the buffer.
    for (size_t offset = 0; offset < m_StringBuffer.size();)
    {
        const char* s = m_StringBuffer.data() + offset;
        size_t n = strnlen(s, m_StringBuffer.size() - offset);
        if (n == length && memcmp(s, text, length) == 0)
            return int32_t(offset);
        offset += n + 1;
    }
    int32_t offset = int32_t(m_StringBuffer.size());
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    return offset;
}

// Follows dot-separated names from the root's children, taking the first child whose name matches
// at each step. For example, "m_Center.x" finds m_Center below the root and then x below it. An
// empty path or any missed name gives -1.
int TypeTree::FindNodeByPath(const char* path) const
{
    int node = 0;
    const char* part = path;
    while (*part)
    {
        const char* dot = strchr(part, '.');
        size_t length = dot ? size_t(dot - part) : strlen(part);
        int found = -1;
        for (int c = FirstChild(node); c >= 0; c = NextSibling(c))
        {
            const char* name = Name(c);
            if (strlen(name) == length && memcmp(name, part, length) == 0)
            {
                found = c;
                break;
            }
        }
        if (found < 0)
            return -1;
        node = found;
        if (!dot)
            break;
        part = dot + 1;
    }
    return node == 0 ? -1 : node;
}

// A failed read may have filled part of the tree, so the cursor returns to its start and the tree
// is reset to a lone root.
bool TypeTree::ReadTypeTree(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap)
{
    const uint8_t* start = cursor;
    bool ok = UsesBlobEncoding(fileVersion) ? ReadBlob(cursor, end, swap) : ReadRecursive(cursor, end, fileVersion, swap);
    if (!ok)
    {
        cursor = start;
        Clear();
    }
    return ok;
}

bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    uint32_t nodeCount, stringSize;
    const uint8_t* p = cursor;
    if (!ReadU32(p, end, swap, nodeCount) || !ReadU32(p, end, swap, stringSize))
        return false;
    // The 64-bit sum keeps a huge node count from wrapping, and the 8 covers the two header words.
    // A tree with zero nodes is rejected.
    uint64_t needed = uint64_t(nodeCount) * sizeof(TypeTreeNode) + stringSize + 8;
    if (needed > uint64_t(end - cursor) || nodeCount == 0)
        return false;

    m_Nodes.resize(nodeCount);
    // Node records are raw copies of TypeTreeNode, so the blob's record size equals
    // sizeof(TypeTreeNode) in this build.
    memcpy(m_Nodes.data(), p, size_t(nodeCount) * sizeof(TypeTreeNode));
    p += size_t(nodeCount) * sizeof(TypeTreeNode);
    // m_Level and m_IsArray are single bytes and need no swap.
    if (swap)
    {
        for (TypeTreeNode& n : m_Nodes)
        {
            n.m_Version = __builtin_bswap16(n.m_Version);
            n.m_TypeOffset = int32_t(SwapBytes32(uint32_t(n.m_TypeOffset)));
            n.m_NameOffset = int32_t(SwapBytes32(uint32_t(n.m_NameOffset)));
            n.m_ByteSize = int32_t(SwapBytes32(uint32_t(n.m_ByteSize)));
            n.m_Index = int32_t(SwapBytes32(uint32_t(n.m_Index)));
            n.m_MetaFlag = SwapBytes32(n.m_MetaFlag);
        }
    }
    m_StringBuffer.assign(p, p + stringSize);
    // The blob carries no byte offsets, so any left from an earlier tree are dropped.
    m_ByteOffsets.clear();
    p += stringSize;
    // Validation runs after swapping because it reads the references as native values. The
    // caller's cursor moves only when the whole blob is accepted.
    if (!ValidateStructure())
        return false;
    cursor = p;
    return true;
}

// Levels must describe a tree (one root, each node at most one level below its predecessor) and every
// string reference must name a NUL-terminated string inside its buffer.
bool TypeTree::ValidateStructure() const
{
    if (m_Nodes.empty() || m_Nodes[0].m_Level != 0)
        return false;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& n = m_Nodes[i];
        // A level 0 after the first node would be a second root, and a jump such as [0, 1, 3]
        // skips a level.
        if (i > 0 && (n.m_Level == 0 || n.m_Level > m_Nodes[i - 1].m_Level + 1))
            return false;
        for (int32_t reference : {n.m_TypeOffset, n.m_NameOffset})
        {
            // A flagged reference only has to fall inside the common buffer; a local one needs a
            // NUL between it and the buffer's end.
            if (reference & kCommonStringReferenceBit)
            {
                if ((uint32_t(reference) & 0x7FFFFFFFu) >= kCommonStringBufferSize)
                    return false;
            }
            else if (size_t(reference) >= m_StringBuffer.size() ||
                     !memchr(m_StringBuffer.data() + reference, 0, m_StringBuffer.size() - size_t(reference)))
                return false;
        }
    }
    return true;
}

bool TypeTree::ReadRecursive(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap)
{
    // Starts from an empty tree so that the first node read becomes the root at index 0; the
    // caller's cursor moves only on success.
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    const uint8_t* p = cursor;
    if (!ReadRecursiveNode(p, end, fileVersion, swap, 0))
        return false;
    cursor = p;
    return true;
}

bool TypeTree::ReadRecursiveNode(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap, int level)
{
    if (level > kMaxRecursiveDepth)
    {
        ErrorString("%s", kInvalidHeaderMessage);
        return false;
    }
    std::string type, name;
    int32_t byteSize, index, isArray, version, childCount, ignored;
    uint32_t metaFlag = 0;
    // Field order per node: type, name, byte size, an ignored word in version 2, index, array
    // flag, version, meta flags except in version 3, then child count.
    if (!ReadCString(cursor, end, type) || !ReadCString(cursor, end, name) || !ReadI32(cursor, end, swap, byteSize))
        return false;
    if (fileVersion == 2 && !ReadI32(cursor, end, swap, ignored))
        return false;
    if (!ReadI32(cursor, end, swap, index) || !ReadI32(cursor, end, swap, isArray) ||
        !ReadI32(cursor, end, swap, version))
        return false;
    // Version 3 nodes get index -1, and their meta flags stay 0 because none are stored.
    if (fileVersion == 3)
        index = -1;
    if (fileVersion != 3 && !ReadU32(cursor, end, swap, metaFlag))
        return false;
    if (!ReadI32(cursor, end, swap, childCount))
        return false;
    // A negative or oversized count is rejected before the loop runs.
    if (childCount < 0 || childCount > kMaxRecursiveChildren)
    {
        ErrorString("%s", kInvalidHeaderMessage);
        return false;
    }

    // Maps these names to the ones SerializeTraits uses for int32_t and uint32_t, so such trees
    // compare equal to trees built from current code.
    if (type == "SInt32")
        type = "int";
    else if (type == "UInt32")
        type = "unsigned int";

    TypeTreeNode node;
    node.m_Level = uint8_t(level);
    // Keeps only the low byte of the array flag and the low 16 bits of the version.
    node.m_IsArray = uint8_t(isArray & 0xFF);
    node.m_Version = uint16_t(version & 0xFFFF);
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    node.m_MetaFlag = metaFlag;
    node.m_TypeOffset = InternString(type.c_str());
    node.m_NameOffset = InternString(name.c_str());
    m_Nodes.push_back(node);

    // Each child is read right after its parent, so pushing nodes as they are read yields the
    // pre-order layout, one level deeper per recursion.
    for (int32_t i = 0; i < childCount; ++i)
        if (!ReadRecursiveNode(cursor, end, fileVersion, swap, level + 1))
            return false;
    return true;
}

// Writes the blob form that ReadBlob reads back: node count, string buffer size, raw node records,
// then the string bytes. Byte offsets are not written.
void TypeTree::WriteTypeTree(std::vector<uint8_t>& out, bool swap) const
{
    AppendU32(out, uint32_t(m_Nodes.size()), swap);
    AppendU32(out, uint32_t(m_StringBuffer.size()), swap);
    // Each node is taken by value, so swapping changes only the copy that is written, not the
    // tree.
    for (TypeTreeNode n : m_Nodes)
    {
        if (swap)
        {
            n.m_Version = __builtin_bswap16(n.m_Version);
            n.m_TypeOffset = int32_t(SwapBytes32(uint32_t(n.m_TypeOffset)));
            n.m_NameOffset = int32_t(SwapBytes32(uint32_t(n.m_NameOffset)));
            n.m_ByteSize = int32_t(SwapBytes32(uint32_t(n.m_ByteSize)));
            n.m_Index = int32_t(SwapBytes32(uint32_t(n.m_Index)));
            n.m_MetaFlag = SwapBytes32(n.m_MetaFlag);
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&n);
        out.insert(out.end(), bytes, bytes + sizeof(n));
    }
    out.insert(out.end(), m_StringBuffer.begin(), m_StringBuffer.end());
}

void TypeTree::WriteTypeTreeRecursive(std::vector<uint8_t>& out, int fileVersion, bool swap) const
{
    WriteRecursiveNode(out, 0, fileVersion, swap);
}

// Mirrors ReadRecursiveNode's field order and writes 0 for the version-2 extra word. Strings are
// written resolved, so common references become their text.
void TypeTree::WriteRecursiveNode(std::vector<uint8_t>& out, int index, int fileVersion, bool swap) const
{
    const TypeTreeNode& n = Node(index);
    AppendCString(out, Type(index));
    AppendCString(out, Name(index));
    AppendU32(out, uint32_t(n.m_ByteSize), swap);
    if (fileVersion == 2)
        AppendU32(out, 0, swap);
    AppendU32(out, uint32_t(n.m_Index), swap);
    AppendU32(out, n.m_IsArray, swap);
    AppendU32(out, n.m_Version, swap);
    if (fileVersion != 3)
        AppendU32(out, n.m_MetaFlag, swap);
    AppendU32(out, uint32_t(ChildCount(index)), swap);
    for (int c = FirstChild(index); c >= 0; c = NextSibling(c))
        WriteRecursiveNode(out, c, fileVersion, swap);
}

namespace
{
bool StringsEqual(const TypeTree& a, int32_t ra, const TypeTree& b, int32_t rb)
{
    // Two common references are equal only when they hold the same offset. Otherwise the text is
    // compared, since the same name may be a common reference in one tree and a local string in
    // the other.
    if ((ra & kCommonStringReferenceBit) && (rb & kCommonStringReferenceBit))
        return ra == rb;
    return strcmp(a.ResolveString(ra), b.ResolveString(rb)) == 0;
}

bool NodesEqual(const TypeTree& a, int ia, const TypeTree& b, int ib)
{
    const TypeTreeNode& na = a.Node(ia);
    const TypeTreeNode& nb = b.Node(ib);
    // m_Index is not compared, so trees that differ only in field numbering compare equal.
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version || na.m_Level != nb.m_Level ||
        na.m_IsArray != nb.m_IsArray)
        return false;
    if (!StringsEqual(a, na.m_TypeOffset, b, nb.m_TypeOffset) || !StringsEqual(a, na.m_NameOffset, b, nb.m_NameOffset))
        return false;
    // Of the meta flags, only kAlignBytesFlag is compared.
    if ((na.m_MetaFlag & kAlignBytesFlag) != (nb.m_MetaFlag & kAlignBytesFlag))
        return false;
    // Children are compared pairwise in order. Both lists must run out together, so an extra child
    // on either side makes the trees unequal.
    int ca = a.FirstChild(ia), cb = b.FirstChild(ib);
    while (ca >= 0 && cb >= 0)
    {
        if (!NodesEqual(a, ca, b, cb))
            return false;
        ca = a.NextSibling(ca);
        cb = b.NextSibling(cb);
    }
    return ca < 0 && cb < 0;
}
} // namespace

bool TypeTreesEqual(const TypeTree& a, const TypeTree& b)
{
    // Compares the whole trees, starting at both roots.
    return NodesEqual(a, 0, b, 0);
}
