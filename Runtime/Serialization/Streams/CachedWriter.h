#pragma once
// Writes a stream through the blocks of a sink: in-block stores on the fast path, block changes on the
// slow path.
#include "Serialization/Streams/CacheWriterBase.h"
#include <cstring>

class CachedWriter
{
public:
    CachedWriter() = default;
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void InitWrite(CacheWriterBase& sink);
    void Write(const void* data, size_t size)
    {
        if (m_Cursor + size < m_BlockEnd)
        {
            std::memcpy(m_Cursor, data, size);
            m_Cursor += size;
        }
        else
            WriteSlow(data, size);
    }
    // Writes zero bytes up to the next multiple of 4.
    void Align();
    size_t GetPosition() const { return size_t(m_Block) * m_BlockSize + size_t(m_Cursor - m_BlockBegin); }
    // Unlocks the block and completes the sink at the current position.
    bool CompleteWriting();

private:
    void WriteSlow(const void* data, size_t size);
    void NextBlock();

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int64_t m_Block = -1;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Sink = nullptr;
};
