#pragma once
// Reads the metadata of a serialized file from memory in the file's byte order. Every read is checked
// against the end of the buffer; a failed read sets the failure flag and yields zeros.
#include "Serialization/Streams/ByteSwap.h"
#include <cstdint>
#include <cstring>
#include <string>

class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* begin, const uint8_t* end, bool swap)
        : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swap(swap)
    {
    }

    template <class T> T Read()
    {
        T value{};
        if (size_t(m_End - m_Cursor) < sizeof(T))
        {
            m_Failed = true;
            m_Cursor = m_End;
            return value;
        }
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swap && sizeof(T) > 1)
            SwapEndianBytes(value);
        return value;
    }
    // NUL-terminated; a string without its NUL ends at the end of the buffer.
    std::string ReadString()
    {
        const uint8_t* start = m_Cursor;
        while (m_Cursor < m_End && *m_Cursor != 0)
            ++m_Cursor;
        std::string text(reinterpret_cast<const char*>(start), size_t(m_Cursor - start));
        if (m_Cursor < m_End)
            ++m_Cursor;
        return text;
    }
    // Aligns to a multiple of 4 from the start of the metadata.
    void Align()
    {
        size_t offset = size_t(m_Cursor - m_Begin);
        size_t aligned = (offset + 3) & ~size_t(3);
        if (aligned > size_t(m_End - m_Begin))
        {
            m_Failed = true;
            m_Cursor = m_End;
            return;
        }
        m_Cursor = m_Begin + aligned;
    }
    // A count of entries of at least entrySize bytes each: negative counts and counts the rest of the
    // buffer cannot hold fail before anything is allocated.
    int32_t ReadCount(size_t entrySize)
    {
        int32_t count = Read<int32_t>();
        if (count < 0 || size_t(count) * entrySize > Remaining())
        {
            m_Failed = true;
            return 0;
        }
        return count;
    }

    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }
    size_t Remaining() const { return size_t(m_End - m_Cursor); }
    bool Failed() const { return m_Failed; }
    void Fail() { m_Failed = true; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Failed = false;
};
