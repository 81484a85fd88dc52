/*
 * Deserializes an object by running its transfer function against this visitor, reading each field
 * in the same untagged order BinaryWriteVisitor writes it. Transfer handles bools and basic types
 * itself and hands every other type to SerializeTraits, which calls back into Transfer or the
 * container methods. Containers read an int32 count through ReadCount before any allocation. The
 * version and meta-flag calls are stubs, so transfer code follows the current layout. Pointers
 * arrive as a file and path ID pair and leave as an instance ID.
 */
#pragma once
// Reads fields in transfer order, untagged, through a cached reader. The swapping form reverses the bytes
// of every value wider than one byte (a stream of the other byte order).
#include "Core/Memory/MemoryLabel.h"
#include "Serialization/Streams/ByteSwap.h"
#include "Serialization/Streams/CachedReader.h"
#include "Serialization/Transfer/SerializeTraits.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/Visitors/PersistentPointerRemapper.h"
#include <type_traits>
#include <vector>

template <bool kSwapBytes> class BinaryReadVisitorT
{
public:
    // Compile-time traits for code that is generic over visitors: this one reads, builds no type
    // tree and remaps no pointers.
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kBuildsTypeTree = false;
    static constexpr bool kRemapsPointers = false;

    explicit BinaryReadVisitorT(uint32_t options, MemoryLabel label = kMemSerialization) : m_Options(options), m_Label(label)
    {
    }

    uint32_t GetOptions() const { return m_Options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    void SetPointerRemapper(PersistentPointerRemapper* remapper) { m_Remapper = remapper; }

    CachedReader& GetCachedReader() { return m_Reader; }

    template <class T> void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        // A bool is one byte on the stream, and any non-zero byte reads as true, so a stored 2
        // becomes true.
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t value;
            m_Reader.Read(&value, 1);
            data = value != 0;
        }
        else if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            // On a little-endian host, a big-endian int32 holding 1 arrives as bytes 00 00 00 01,
            // reads as 0x01000000, and the swap turns it back into 1.
            m_Reader.Read(&data, sizeof(T));
            if constexpr (kSwapBytes && sizeof(T) > 1)
                SwapEndianBytes(data);
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    void Align() { m_Reader.Align(); }
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    // Every version query is false and IsCurrentVersion is true, so version-dependent transfer
    // code takes the current-layout branch.
    bool IsVersion(int) const { return false; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void PushMetaFlag(uint32_t) {}
    void PopMetaFlag() {}

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        using Element = typename Container::value_type;
        int32_t count = ReadCount();
        // The resize comes after ReadCount's bounds check, so an impossible count cannot cause a
        // huge allocation.
        data.resize(size_t(count));
        // Arithmetic elements are copied as one block when they need no swap or are single bytes.
        // Bools and swapped wider values go element by element so each one is normalized or
        // reversed.
        if constexpr (std::is_arithmetic_v<Element> && !std::is_same_v<Element, bool> &&
                      (!kSwapBytes || sizeof(Element) == 1))
        {
            if (count != 0)
                m_Reader.ReadDirect(&data[0], size_t(count) * sizeof(Element));
        }
        else
        {
            for (auto& element : data)
                Transfer(element, "data", metaFlags);
        }
    }
    template <class Set> void TransferSTLStyleSet(Set& data, uint32_t metaFlags = 0)
    {
        int32_t count = ReadCount();
        // The set is cleared first, and insert absorbs repeated elements, so the result can hold
        // fewer than count entries.
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            typename Set::key_type element{};
            Transfer(element, "data", metaFlags);
            data.insert(std::move(element));
        }
    }
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0)
    {
        int32_t count = ReadCount();
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            // The pair has a non-const key, unlike Map::value_type, so Transfer can write into the
            // key before insertion.
            std::pair<typename Map::key_type, typename Map::mapped_type> element{};
            Transfer(element, "data", metaFlags);
            data.insert(std::move(element));
        }
    }

    template <class Pointer> void TransferPPtr(Pointer& pointer)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
        // Outside persistent-file loading, the stored file ID becomes the instance ID and the path
        // ID is dropped. With kTransferPersistentFile the remapper resolves the pair, and with no
        // remapper the pointer becomes 0.
        int32_t instanceID = fileID;
        if (HasOption(kTransferPersistentFile))
            instanceID = m_Remapper ? m_Remapper->FileAndPathIDToInstanceID(fileID, pathID) : 0;
        pointer.SetInstanceIDFromTransfer(instanceID, HasOption(kTransferOnLoadingThread));
    }

    void TransferTypelessData(std::vector<uint8_t>& data, const char* = nullptr, uint32_t = 0)
    {
        int32_t count = ReadCount();
        data.resize(size_t(count));
        if (count != 0)
            m_Reader.ReadDirect(data.data(), size_t(count));
        // This aligns after the blob, in step with the writer's Align, so the next field starts
        // where the writer put it.
        m_Reader.Align();
    }

private:
    // An element count; one that cannot fit in the bytes left (every element takes at least one) is reported
    // as out of bounds and read as 0 before anything is allocated.
    int32_t ReadCount()
    {
        int32_t count = 0;
        Transfer(count);
        // A count of 1,000,000 with 100 bytes left fails this check and is returned as 0, so the
        // container ends up empty. A negative count is reported with half the size_t range as its
        // length.
        if (count < 0 || size_t(count) > m_Reader.GetRemaining())
        {
            if (count != 0)
                m_Reader.FailReadOf(m_Reader.GetPosition(), count < 0 ? ~size_t(0) / 2 : size_t(count));
            count = 0;
        }
        return count;
    }

    uint32_t m_Options;
    MemoryLabel m_Label;
    PersistentPointerRemapper* m_Remapper = nullptr;
    CachedReader m_Reader;
};

using BinaryReadVisitor = BinaryReadVisitorT<false>;
using SwappingBinaryReadVisitor = BinaryReadVisitorT<true>;
