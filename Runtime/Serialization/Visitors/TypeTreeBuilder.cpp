/*
 * Records a TypeTree from an object's transfer calls: each BeginTransfer appends a node under the
 * open one, and EndTransfer closes it and adds its byte size into the parent. A size of -1 marks
 * variable length and spreads to every enclosing node, and the any-child-aligns flag spreads
 * upward in the same way. Align marks the most recently closed child, so it must come right after
 * that child's transfer. When a field's address lies in the object, its byte offset is recorded by
 * node index.
 */
#include "Serialization/Visitors/TypeTreeBuilder.h"
#include "Core/Object/ClassRegistry.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, uint32_t options, const void* objectBegin, size_t objectSize,
                                 const void* secondBegin, size_t secondSize)
    : m_Tree(tree), m_Options(options), m_ObjectBegin(static_cast<const char*>(objectBegin)),
      m_ObjectSize(objectSize), m_SecondBegin(static_cast<const char*>(secondBegin)), m_SecondSize(secondSize)
{
}

int32_t TypeTreeBuilder::OffsetOf(const void* data) const
{
    const char* p = static_cast<const char*>(data);
    if (m_ObjectBegin && p >= m_ObjectBegin && p < m_ObjectBegin + m_ObjectSize)
        return int32_t(p - m_ObjectBegin);
    // A second memory block is told apart by the high bit: 12 bytes into it gives 0x8000000C.
    // Addresses in neither block give -1, and no offset is recorded.
    if (m_SecondBegin && p >= m_SecondBegin && p < m_SecondBegin + m_SecondSize)
        return int32_t(uint32_t(p - m_SecondBegin) | 0x80000000u);
    return -1;
}

void TypeTreeBuilder::BeginTransfer(const char* name, const char* typeName, const void* data, uint32_t metaFlags)
{
    int node = 0;
    uint32_t flags = metaFlags;
    if (m_Current >= 0)
    {
        // Children inherit the parent's meta flags, except the flag saying a child aligns, which
        // only describes the node that carries it.
        flags = (metaFlags | m_Tree.Node(m_Current).m_MetaFlag) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
        node = m_Tree.AddChild(m_Current);
    }
    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);
    TypeTreeNode& n = m_Tree.Node(node);
    n.m_MetaFlag = flags;
    n.m_ByteSize = 0;
    // Indices are assigned in visit order. With the building option, kDontAssignIndexFlag leaves a
    // node at -1, which also skips its offset.
    if ((m_Options & kTransferBuildingTypeTree) && (flags & kDontAssignIndexFlag))
        n.m_Index = -1;
    else
        n.m_Index = m_NextIndex++;
    if (data && n.m_Index >= 0)
    {
        int32_t offset = OffsetOf(data);
        if (offset != -1)
            m_Tree.SetByteOffset(n.m_Index, offset);
    }
    m_OpenNodes.push_back(node);
    m_Current = node;
    m_LastClosedChild = -1;
}

void TypeTreeBuilder::EndTransfer()
{
    int child = m_Current;
    m_OpenNodes.pop_back();
    m_Current = m_OpenNodes.empty() ? -1 : m_OpenNodes.back();
    m_LastClosedChild = child;
    if (m_Current < 0)
        return;
    const TypeTreeNode& c = m_Tree.Node(child);
    TypeTreeNode& p = m_Tree.Node(m_Current);
    // Example: children of 4 and 8 bytes give the parent 12. A single child of -1 leaves the
    // parent at -1 from then on.
    if (c.m_ByteSize == -1 || p.m_ByteSize == -1)
        p.m_ByteSize = -1;
    else
        p.m_ByteSize += c.m_ByteSize;
    if (c.m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        p.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::BeginArrayTransfer(const char* name, const char* typeName, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.Node(m_Current).m_IsArray = 1;
    BeginTransfer("size", "int", nullptr, 0);
    TransferBasicData(4);
    EndTransfer();
}

void TypeTreeBuilder::EndArrayTransfer()
{
    // An array's length is only known from its stored count, so the array is variable whatever the
    // element added.
    m_Tree.Node(m_Current).m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeBuilder::Align()
{
    if (m_Current < 0)
        return;
    // The last child of the open node is the most recently closed one.
    int last = m_LastClosedChild;
    // Nothing is marked when no child has been closed since the open node began.
    if (last >= 0)
    {
        m_Tree.Node(last).m_MetaFlag |= kAlignBytesFlag;
        m_Tree.Node(m_Current).m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
    }
}

void TypeTreeBuilder::TransferTypelessData(std::vector<uint8_t>& data, const char* name, uint32_t metaFlags)
{
    BeginTransfer(name, "TypelessData", &data, metaFlags);
    m_Tree.Node(m_Current).m_IsArray = 1;
    BeginTransfer("size", "int", nullptr, 0);
    TransferBasicData(4);
    EndTransfer();
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    TransferBasicData(1);
    EndTransfer();
    m_Tree.Node(m_Current).m_ByteSize = -1;
    EndTransfer();
    // This marks the typeless node itself, now the last closed child of its parent, so it is
    // padded to 4 bytes.
    Align();
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options)
{
    tree.Clear();
    const ClassInfo* info = GetClassInfo(object.GetClassIDVirtual());
    // Without class info the size is 0, so no address falls inside the object and no offsets are
    // recorded.
    size_t size = info ? size_t(info->size) : 0;
    TypeTreeBuilder builder(tree, options, &object, size);
    object.VirtualTransfer(builder);
}
