#pragma once
// Reads data whose stored TypeTree differs from the current layout. Every field is found by name among
// the stored children of its parent (resuming at the previously matched child, then once more from the
// first child accepting old names from the rename tables) and read at the position the stored tree gives;
// fields the stored data lacks keep their values, stored primitives of another type go through the
// conversion table.
#include "Core/Memory/MemoryLabel.h"
#include "Serialization/Streams/ByteSwap.h"
#include "Serialization/Streams/CachedReader.h"
#include "Serialization/Transfer/SerializeTraits.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/TypeTree/TypeTree.h"
#include "Serialization/Visitors/ConversionTable.h"
#include "Serialization/Visitors/PersistentPointerRemapper.h"
#include "Serialization/Visitors/RenamedFieldTable.h"
#include <cstring>
#include <type_traits>
#include <vector>

class ConvertingReadVisitor
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kBuildsTypeTree = false;
    static constexpr bool kRemapsPointers = false;

    // Results of BeginTransfer.
    enum : int
    {
        kNotFound = 0,        // the stored data lacks the field: leave it
        kReadFields = 1,      // read it through its own transfer (or, for a primitive, at its position)
        kReadDirect = 2,      // fixed size with the requested type: read the value at its position
        kNeedsConversion = -1 // another stored type: convert when the table has an entry
    };

    // Reads the object stored at [start, start + size) of the source whose layout is storedTree.
    ConvertingReadVisitor(uint32_t options, const TypeTree& storedTree, CacheReaderBase& source, size_t start,
                          size_t size, MemoryLabel label = kMemSerialization);
    ~ConvertingReadVisitor();
    ConvertingReadVisitor(const ConvertingReadVisitor&) = delete;
    ConvertingReadVisitor& operator=(const ConvertingReadVisitor&) = delete;

    uint32_t GetOptions() const { return m_Options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    void SetPointerRemapper(PersistentPointerRemapper* remapper) { m_Remapper = remapper; }
    // A second rename table consulted beside the global one.
    void SetRenamedFieldTable(const RenamedFieldTable* table) { m_RenamedFields = table; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool ignoreTypeName);
    void EndTransfer() { m_Nodes.pop_back(); }

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        ConversionFunction conversion = nullptr;
        int result =
            BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &conversion, !SerializeTraits<T>::kIsBasicType);
        if (result == kNotFound)
            return;
        if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            if (result > 0)
                ReadStoredPrimitive(data);
            else if (conversion)
                conversion(&data, *this);
        }
        else
        {
            (void)metaFlags;
            SerializeTraits<T>::Transfer(data, *this);
        }
        EndTransfer();
    }

    // Reads the current field's stored value as T (in the stream's byte order).
    template <class T> void ReadStoredPrimitive(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t value = 0;
            ReadAt(m_Nodes.back().position, &value, 1);
            data = value != 0;
        }
        else
        {
            ReadAt(m_Nodes.back().position, &data, sizeof(T));
            if (sizeof(T) > 1 && HasOption(kTransferSwapEndianess))
                SwapEndianBytes(data);
        }
    }

    void Align() {}
    void SetVersion(int version)
    {
        if (!m_Nodes.empty())
            m_Nodes.back().expectedVersion = version;
    }
    bool IsCurrentVersion() const { return StoredVersion() == m_Nodes.back().expectedVersion; }
    bool IsVersion(int version) const { return StoredVersion() == version; }
    bool IsOldVersion(int version) const { return StoredVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) const { return StoredVersion() <= version; }
    void PushMetaFlag(uint32_t) {}
    void PopMetaFlag() {}

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        using Element = typename Container::value_type;
        int32_t count = 0;
        if (!BeginArray(count))
            return;
        data.resize(size_t(count));
        bool done = false;
        if constexpr (std::is_arithmetic_v<Element> && !std::is_same_v<Element, bool>)
        {
            size_t first = 0;
            if (count != 0 && IsPlainElementArray(SerializeTraits<Element>::GetTypeString(), sizeof(Element), first))
            {
                ReadAt(first, &data[0], size_t(count) * sizeof(Element));
                if (sizeof(Element) > 1 && HasOption(kTransferSwapEndianess))
                    for (auto& element : data)
                        SwapEndianBytes(element);
                done = true;
            }
        }
        if (!done)
            for (auto& element : data)
                Transfer(element, "data", metaFlags);
        EndArray();
    }
    template <class Set> void TransferSTLStyleSet(Set& data, uint32_t metaFlags = 0)
    {
        int32_t count = 0;
        if (!BeginArray(count))
            return;
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            typename Set::key_type element{};
            Transfer(element, "data", metaFlags);
            data.insert(std::move(element));
        }
        EndArray();
    }
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0)
    {
        int32_t count = 0;
        if (!BeginArray(count))
            return;
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            std::pair<typename Map::key_type, typename Map::mapped_type> element{};
            Transfer(element, "data", metaFlags);
            data.insert(std::move(element));
        }
        EndArray();
    }

    template <class Pointer> void TransferPPtr(Pointer& pointer)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
        int32_t instanceID = fileID;
        if (HasOption(kTransferPersistentFile))
            instanceID = m_Remapper ? m_Remapper->FileAndPathIDToInstanceID(fileID, pathID) : 0;
        pointer.SetInstanceIDFromTransfer(instanceID, HasOption(kTransferOnLoadingThread));
    }

    void TransferTypelessData(std::vector<uint8_t>& data, const char* name, uint32_t metaFlags = 0);

    // The highest position a read reached (bytes consumed, for the mismatch report).
    size_t GetHighestReadPosition() const { return m_HighestPosition; }
    size_t GetStartPosition() const { return m_Start; }
    // Number of stored elements skipped to position array elements (element lookups in ascending order
    // skip each element once).
    int64_t GetElementSkipCount() const { return m_ElementSkips; }
    bool HasFailed() const { return m_Reader.HasFailed(); }

private:
    struct NodeEntry
    {
        int node;
        const char* typeName;
        size_t position;
        int cursorChild;
        size_t cursorPosition;
        int expectedVersion;
    };
    struct ArrayEntry
    {
        int32_t index;
        int32_t cachedIndex;
        size_t cachedPosition;
    };

    int StoredVersion() const { return m_Nodes.empty() ? 1 : m_Tree.Node(m_Nodes.back().node).m_Version; }
    void ReadAt(size_t position, void* buffer, size_t size);
    int32_t ReadCountAt(size_t position);
    size_t Skip(int node, size_t position);
    size_t ElementPosition(int dataNode, size_t firstPosition);
    bool MatchesRenamed(const char* parentType, const char* name, const char* storedName) const;
    // Finds the Array node, reads its size; false when the stored data has no such array.
    bool BeginArray(int32_t& count);
    void EndArray();
    // Whether the open array's elements are stored as plain values of the given type and size.
    bool IsPlainElementArray(const char* typeName, size_t size, size_t& firstPosition) const;

    uint32_t m_Options;
    MemoryLabel m_Label;
    const TypeTree& m_Tree;
    size_t m_Start;
    size_t m_Size;
    size_t m_End;
    size_t m_HighestPosition;
    int64_t m_ElementSkips = 0;
    CachedReader m_Reader;
    std::vector<NodeEntry> m_Nodes;
    std::vector<ArrayEntry> m_Arrays;
    const RenamedFieldTable* m_RenamedFields = nullptr;
    PersistentPointerRemapper* m_Remapper = nullptr;
};
