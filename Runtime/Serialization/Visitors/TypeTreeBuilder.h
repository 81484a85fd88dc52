#pragma once
// Builds a TypeTree from a class's field walk: one node per field in transfer order, byte sizes summed
// from the children, indices counted, byte offsets of fields recorded relative to the object.
#include "Serialization/Transfer/SerializeTraits.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/TypeTree/TypeTree.h"
#include <vector>

class Object;

class TypeTreeBuilder
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kBuildsTypeTree = true;
    static constexpr bool kRemapsPointers = false;

    // objectBegin/objectSize: the object's native memory; secondBegin/secondSize: an optional second range
    // (a script instance), whose offsets are recorded with bit 31 set.
    TypeTreeBuilder(TypeTree& tree, uint32_t options, const void* objectBegin, size_t objectSize,
                    const void* secondBegin = nullptr, size_t secondSize = 0);

    uint32_t GetOptions() const { return m_Options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }

    // The field-level protocol.
    void BeginTransfer(const char* name, const char* typeName, const void* data, uint32_t metaFlags);
    void EndTransfer();
    void TransferBasicData(int32_t byteSize) { m_Tree.Node(m_Current).m_ByteSize = byteSize; }
    void BeginArrayTransfer(const char* name, const char* typeName, uint32_t metaFlags);
    void EndArrayTransfer();
    void Align();
    void SetVersion(int version) { m_Tree.Node(m_Current).m_Version = uint16_t(version); }

    // Version queries: a tree being built describes the current layout.
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

    void PushMetaFlag(uint32_t) {}
    void PopMetaFlag() {}

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        if constexpr (SerializeTraits<T>::kIsBasicType)
            TransferBasicData(int32_t(sizeof(T)));
        else
            SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    // One "data" element stands for every element of the container.
    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags)
    {
        BeginArrayTransfer("Array", "Array", metaFlags);
        typename Container::value_type element{};
        Transfer(element, "data", metaFlags);
        EndArrayTransfer();
    }
    template <class Set> void TransferSTLStyleSet(Set& data, uint32_t metaFlags)
    {
        BeginArrayTransfer("Array", "Array", metaFlags);
        typename Set::key_type element{};
        Transfer(element, "data", metaFlags);
        EndArrayTransfer();
    }
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags)
    {
        BeginArrayTransfer("Array", "Array", metaFlags);
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        Transfer(element, "data", metaFlags);
        EndArrayTransfer();
    }

    template <class Pointer> void TransferPPtr(Pointer&)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kHideInEditorMask);
        Transfer(pathID, "m_PathID", kHideInEditorMask);
    }

    void TransferTypelessData(std::vector<uint8_t>& data, const char* name, uint32_t metaFlags);

private:
    int32_t OffsetOf(const void* data) const;

    TypeTree& m_Tree;
    uint32_t m_Options;
    int m_Current = -1;
    int32_t m_NextIndex = 0;
    std::vector<int> m_OpenNodes;
    int m_LastClosedChild = -1;
    const char* m_ObjectBegin;
    size_t m_ObjectSize;
    const char* m_SecondBegin;
    size_t m_SecondSize;
};

// Clears the tree and builds the object's current layout.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options = 0);
