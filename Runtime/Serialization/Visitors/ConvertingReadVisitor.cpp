/*
 * Implements the reader declared in the header by walking the stored TypeTree in step with the
 * current transfer calls. A stack of open nodes holds, for each node, its stored node index, its
 * byte position and a cursor (the last matched child and that child's position), so consecutive
 * fields are found by scanning forward. Skip computes how far a stored node extends, reading only
 * array counts. Arrays push a second stack entry that tracks the element index, so each "data"
 * lookup lands on the next element. Every byte read goes through ReadAt, which records the highest
 * position reached.
 */
#include "Serialization/Visitors/ConvertingReadVisitor.h"
#include "Core/Log/Log.h"

ConvertingReadVisitor::ConvertingReadVisitor(uint32_t options, const TypeTree& storedTree, CacheReaderBase& source,
                                             size_t start, size_t size, MemoryLabel label)
    : m_Options(options), m_Label(label), m_Tree(storedTree), m_Start(start), m_Size(size), m_End(start + size),
      m_HighestPosition(start)
{
    // The reader is confined to [start, start + size); m_End is the same bound that ReadCountAt
    // and BeginArray use to reject oversized counts.
    m_Reader.InitRead(source, start, size);
    m_Nodes.reserve(16);
}

ConvertingReadVisitor::~ConvertingReadVisitor()
{
    // Closes the read opened in the constructor.
    m_Reader.EndRead();
}

void ConvertingReadVisitor::ReadAt(size_t position, void* buffer, size_t size)
{
    // Positions are absolute in the source, so the highest end is kept even when a later read
    // seeks backwards, as array lookups and the renamed-field rescan do.
    if (position + size > m_HighestPosition)
        m_HighestPosition = position + size;
    m_Reader.Seek(position);
    m_Reader.Read(buffer, size);
}

int32_t ConvertingReadVisitor::ReadCountAt(size_t position)
{
    int32_t count = 0;
    ReadAt(position, &count, 4);
    if (HasOption(kTransferSwapEndianess))
        SwapEndianBytes(count);
    // Every element takes at least one byte: a count the rest of the object cannot hold is corrupt.
    size_t remaining = position + 4 <= m_End ? m_End - position - 4 : 0;
    // Example: a count at 100 with m_End 110 leaves 6 bytes, so a count of 7 fails while 6 passes.
    // A negative count reports everything up to m_End. Either way 0 is returned, so callers read
    // nothing more.
    if (count < 0 || size_t(count) > remaining)
    {
        if (count != 0)
            m_Reader.FailReadOf(position + 4, count < 0 ? m_End : size_t(count));
        count = 0;
    }
    return count;
}

size_t ConvertingReadVisitor::Skip(int node, size_t position)
{
    const TypeTreeNode& n = m_Tree.Node(node);
    // A fixed size is only trusted when no descendant aligns, since padding depends on the
    // position.
    if (n.m_ByteSize >= 0 && !(n.m_MetaFlag & kAnyChildUsesAlignBytesFlag))
        position += size_t(n.m_ByteSize);
    else if (n.m_IsArray)
    {
        // Arrays are stored as a 4-byte count followed by the elements; the element node is the
        // second child, after size.
        int32_t count = ReadCountAt(position);
        position += 4;
        int first = m_Tree.FirstChild(node);
        int element = first >= 0 ? m_Tree.NextSibling(first) : -1;
        if (element >= 0 && count > 0)
        {
            const TypeTreeNode& e = m_Tree.Node(element);
            // Variable or aligned elements are walked one by one, stopping once the reader has
            // failed so a corrupt count cannot keep the loop going. Otherwise the count times the
            // element size is added: 5 elements of 8 bytes advance 40.
            if (e.m_ByteSize < 0 || (e.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)))
            {
                for (int32_t i = 0; i < count && !m_Reader.HasFailed(); ++i)
                    position = Skip(element, position);
            }
            else
                position += size_t(count) * size_t(e.m_ByteSize);
        }
    }
    else
    {
        for (int child = m_Tree.FirstChild(node); child >= 0; child = m_Tree.NextSibling(child))
            position = Skip(child, position);
    }
    // Rounds up to a multiple of 4: 13 becomes 16, and 16 stays.
    if (n.m_MetaFlag & kAlignBytesFlag)
        position = (position + 3) & ~size_t(3);
    return position;
}

size_t ConvertingReadVisitor::ElementPosition(int dataNode, size_t firstPosition)
{
    // Each call hands out the next index of the innermost open array, so callers must ask for
    // elements in order, one lookup per element.
    ArrayEntry& array = m_Arrays.back();
    int32_t n = array.index++;
    const TypeTreeNode& e = m_Tree.Node(dataNode);
    // Fixed-size elements: index 3 of 8-byte elements starts 24 bytes past the first.
    if (e.m_ByteSize >= 0 && !(e.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)))
        return firstPosition + size_t(n) * size_t(e.m_ByteSize);
    int32_t from = 0;
    size_t position = firstPosition;
    // Otherwise the walk resumes from the last computed element when the index is the same or
    // later; a smaller index restarts from the first element. Ascending lookups therefore skip
    // each element once in total.
    if (array.cachedIndex >= 0 && n >= array.cachedIndex)
    {
        from = array.cachedIndex;
        position = array.cachedPosition;
    }
    for (; from < n; ++from)
    {
        position = Skip(dataNode, position);
        ++m_ElementSkips;
    }
    array.cachedIndex = n;
    array.cachedPosition = position;
    return position;
}

bool ConvertingReadVisitor::MatchesRenamed(const char* parentType, const char* name, const char* storedName) const
{
    // The global table is consulted first, then the optional per-reader table.
    if (GetRenamedFieldTable().IsOldName(parentType, name, storedName))
        return true;
    return m_RenamedFields && m_RenamedFields->IsOldName(parentType, name, storedName);
}

int ConvertingReadVisitor::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion,
                                         bool ignoreTypeName)
{
    // The first call opens the root. Its name is only checked and logged, and reading continues
    // with the root either way.
    if (m_Nodes.empty())
    {
        if (std::strcmp(m_Tree.Name(0), name) != 0)
            ErrorString("name != m_OldBaseType.Name ()");
        m_Nodes.push_back({0, typeName, m_Start, m_Tree.FirstChild(0), m_Start, 1});
        return kReadFields;
    }

    NodeEntry& parent = m_Nodes.back();
    int found = -1;
    size_t foundPosition = 0;
    size_t position = parent.cursorPosition;
    // First pass: from the parent's cursor forward, summing the stored sizes of the skipped
    // children, so fields transferred in stored order cost one scan in total.
    for (int child = parent.cursorChild; child >= 0; child = m_Tree.NextSibling(child))
    {
        if (std::strcmp(m_Tree.Name(child), name) == 0)
        {
            found = child;
            foundPosition = position;
            break;
        }
        position = Skip(child, position);
    }
    // Second pass from the first child: this catches fields transferred out of stored order and
    // fields stored under an old name.
    if (found < 0)
    {
        const char* parentType = m_Tree.Type(parent.node);
        position = parent.position;
        for (int child = m_Tree.FirstChild(parent.node); child >= 0; child = m_Tree.NextSibling(child))
        {
            const char* storedName = m_Tree.Name(child);
            if (std::strcmp(storedName, name) == 0 || MatchesRenamed(parentType, name, storedName))
            {
                found = child;
                foundPosition = position;
                break;
            }
            position = Skip(child, position);
        }
    }
    if (found < 0)
        return kNotFound;

    // The cursor stays on the matched child, not past it, so the same name can be asked for again,
    // as every array element's "data" lookup is.
    parent.cursorChild = found;
    parent.cursorPosition = foundPosition;
    const TypeTreeNode& parentNode = m_Tree.Node(parent.node);
    size_t fieldPosition = foundPosition;
    // For the element child of an open array, foundPosition is just past the count;
    // ElementPosition moves it to the current element.
    if (parentNode.m_IsArray && !m_Arrays.empty())
    {
        int first = m_Tree.FirstChild(parent.node);
        if (first >= 0 && found == m_Tree.NextSibling(first))
            fieldPosition = ElementPosition(found, foundPosition);
    }
    m_Nodes.push_back({found, typeName, fieldPosition, m_Tree.FirstChild(found), fieldPosition, 1});

    const TypeTreeNode& node = m_Tree.Node(found);
    // When the types match, or the caller ignores them, a variable or aligned node needs its
    // children walked and a fixed one can be read at once. Otherwise the caller gets the table's
    // conversion; if that is null, the field keeps its value.
    if (ignoreTypeName || std::strcmp(m_Tree.Type(found), typeName) == 0)
    {
        if (node.m_ByteSize < 0 || (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)))
            return kReadFields;
        return kReadDirect;
    }
    if (conversion)
        *conversion = FindConversion(m_Tree.Type(found), typeName);
    return kNeedsConversion;
}

bool ConvertingReadVisitor::BeginArray(int32_t& count)
{
    int result = BeginTransfer("Array", "Array", nullptr, true);
    if (result == kNotFound)
        return false;
    count = 0;
    // The "size" child: directly or through a conversion.
    ConversionFunction conversion = nullptr;
    // The count is read directly when it is stored as an int. Otherwise it is converted and
    // checked against the bytes left from its position, with the same fail-and-zero rule as
    // ReadCountAt.
    int sizeResult = BeginTransfer("size", "int", &conversion, false);
    if (sizeResult > 0)
        count = ReadCountAt(m_Nodes.back().position);
    else if (sizeResult == kNeedsConversion && conversion)
    {
        conversion(&count, *this);
        size_t position = m_Nodes.back().position;
        size_t remaining = position < m_End ? m_End - position : 0;
        if (count < 0 || size_t(count) > remaining)
        {
            if (count != 0)
                m_Reader.FailReadOf(position, count < 0 ? m_End : size_t(count));
            count = 0;
        }
    }
    // This closes only the size node. The Array node stays open until EndArray, which also pops
    // the array entry pushed here.
    if (sizeResult != kNotFound)
        EndTransfer();
    m_Arrays.push_back({0, -1, 0});
    return true;
}

void ConvertingReadVisitor::EndArray()
{
    m_Arrays.pop_back();
    EndTransfer();
}

bool ConvertingReadVisitor::IsPlainElementArray(const char* typeName, size_t size, size_t& firstPosition) const
{
    const NodeEntry& array = m_Nodes.back();
    int first = m_Tree.FirstChild(array.node);
    int element = first >= 0 ? m_Tree.NextSibling(first) : -1;
    if (element < 0 || std::strcmp(m_Tree.Name(element), "data") != 0)
        return false;
    const TypeTreeNode& e = m_Tree.Node(element);
    if (e.m_ByteSize != int32_t(size) || (e.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) ||
        std::strcmp(m_Tree.Type(element), typeName) != 0)
        return false;
    const TypeTreeNode& sizeNode = m_Tree.Node(first);
    if (sizeNode.m_ByteSize != 4)
        return false;
    // The plain case allows one bulk read, because the elements start right after the 4-byte
    // count.
    firstPosition = array.position + 4;
    return true;
}

void ConvertingReadVisitor::TransferTypelessData(std::vector<uint8_t>& data, const char* name, uint32_t)
{
    int result = BeginTransfer(name, "TypelessData", nullptr, true);
    if (result == kNotFound)
        return;
    size_t position = m_Nodes.back().position;
    int32_t count = ReadCountAt(position);
    // ReadCountAt caps the count at the bytes remaining, so the resize cannot exceed the object's
    // stored size.
    data.resize(size_t(count));
    if (count != 0)
        ReadAt(position + 4, data.data(), size_t(count));
    EndTransfer();
}
