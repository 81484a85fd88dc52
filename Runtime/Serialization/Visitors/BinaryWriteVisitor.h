/*
 * Serializes an object by running its transfer function against this visitor, producing the
 * untagged stream that BinaryReadVisitorT reads back. Transfer writes bools and basic types itself
 * and passes other types to SerializeTraits. Containers write their count through WriteCount
 * before their elements. Whether to swap is fixed once at construction from the options. The
 * version and meta-flag calls are stubs, so transfer code follows the current layout.
 */
#pragma once
// Writes fields in transfer order, untagged, through a cached writer: primitives as they are in memory,
// containers as an int32 count and the elements, strings padded to 4. With kTransferSwapEndianess the
// values are written in the other byte order (the content tools use it to produce big-endian files).
#include "Serialization/Streams/ByteSwap.h"
#include "Serialization/Streams/CachedWriter.h"
#include "Serialization/Transfer/SerializeTraits.h"
#include "Serialization/Transfer/TransferOptions.h"
#include "Serialization/Visitors/PersistentPointerRemapper.h"
#include <type_traits>
#include <vector>

class BinaryWriteVisitor
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kBuildsTypeTree = false;
    static constexpr bool kRemapsPointers = false;

    explicit BinaryWriteVisitor(uint32_t options)
        : m_Options(options), m_Swap((options & kTransferSwapEndianess) != 0)
    {
    }

    uint32_t GetOptions() const { return m_Options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }
    void SetPointerRemapper(PersistentPointerRemapper* remapper) { m_Remapper = remapper; }
    CachedWriter& GetCachedWriter() { return m_Writer; }

    template <class T> void Transfer(T& data, const char* = nullptr, uint32_t = 0)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A bool is normalized to a single byte, 0 or 1, to match the reader's one-byte bool.
            uint8_t value = data ? 1 : 0;
            m_Writer.Write(&value, 1);
        }
        else if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            if (sizeof(T) > 1 && m_Swap)
            {
                // Swapping a copy leaves the object being saved unchanged, even though data is a
                // non-const reference.
                T copy = data;
                SwapEndianBytes(copy);
                m_Writer.Write(&copy, sizeof(T));
            }
            else
                m_Writer.Write(&data, sizeof(T));
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    void Align() { m_Writer.Align(); }
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void PushMetaFlag(uint32_t) {}
    void PopMetaFlag() {}

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        using Element = typename Container::value_type;
        WriteCount(data.size());
        // Bool is left out so each element goes through the 0/1 normalization, and vector<bool>
        // has no contiguous storage to write from.
        if constexpr (std::is_arithmetic_v<Element> && !std::is_same_v<Element, bool>)
        {
            // When no element needs swapping, the elements go out as one block. An empty container
            // writes only its count, and swapped wider elements fall through to the per-element
            // loop.
            if (!data.empty() && (sizeof(Element) == 1 || !m_Swap))
            {
                m_Writer.Write(&data[0], data.size() * sizeof(Element));
                return;
            }
        }
        for (auto& element : data)
            Transfer(element, "data", metaFlags);
    }
    template <class Set> void TransferSTLStyleSet(Set& data, uint32_t metaFlags = 0)
    {
        WriteCount(data.size());
        for (const auto& element : data)
        {
            // Set elements are const and Transfer takes a non-const reference, so each element is
            // copied first. The map entries below are copied the same way.
            typename Set::key_type copy = element;
            Transfer(copy, "data", metaFlags);
        }
    }
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0)
    {
        WriteCount(data.size());
        for (const auto& entry : data)
        {
            std::pair<typename Map::key_type, typename Map::mapped_type> copy = entry;
            Transfer(copy, "data", metaFlags);
        }
    }

    template <class Pointer> void TransferPPtr(Pointer& pointer)
    {
        // Outside persistent files, the instance ID is written as the file ID with path ID 0, and
        // the reader turns that back into the same instance ID.
        int32_t fileID = pointer.GetInstanceID();
        int64_t pathID = 0;
        if (HasOption(kTransferPersistentFile))
        {
            // In persistent files both IDs start at 0, so a null pointer or a missing remapper
            // writes a null reference. Only a non-zero instance ID is translated.
            fileID = 0;
            if (m_Remapper && pointer.GetInstanceID() != 0)
                m_Remapper->InstanceIDToFileAndPathID(pointer.GetInstanceID(), fileID, pathID);
        }
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
    }

    void TransferTypelessData(std::vector<uint8_t>& data, const char* = nullptr, uint32_t = 0)
    {
        WriteCount(data.size());
        if (!data.empty())
            m_Writer.Write(data.data(), data.size());
        // The padding after the blob matches the read side's Align, so both sides stay at the same
        // offset.
        m_Writer.Align();
    }

private:
    void WriteCount(size_t size)
    {
        // Sizes are written as int32, and the count goes through Transfer so it is swapped like
        // any other int.
        int32_t count = int32_t(size);
        Transfer(count);
    }

    uint32_t m_Options;
    bool m_Swap;
    PersistentPointerRemapper* m_Remapper = nullptr;
    CachedWriter m_Writer;
};
