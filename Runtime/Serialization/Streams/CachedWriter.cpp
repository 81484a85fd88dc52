/*
 * Writes through the blocks of a sink: bytes go into the locked block, and filling it unlocks it
 * and locks the next. InitWrite must come first; CompleteWriting unlocks the last block and hands
 * the sink the number of bytes written.
 */
#include "Serialization/Streams/CachedWriter.h"
#include <algorithm>

void CachedWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_BlockSize = sink.GetCacheSize();
    m_Block = 0;
    sink.LockCacheBlock(0, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

void CachedWriter::NextBlock()
{
    m_Sink->UnlockCacheBlock(m_Block);
    ++m_Block;
    m_Sink->LockCacheBlock(m_Block, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

void CachedWriter::WriteSlow(const void* data, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        size_t room = size_t(m_BlockEnd - m_Cursor);
        size_t piece = std::min(room, size);
        if (piece != 0)
            std::memcpy(m_Cursor, in, piece);
        m_Cursor += piece;
        in += piece;
        size -= piece;
        // A block that fills exactly is swapped at once, even with nothing left to write, so the
        // cursor always points into a block with room.
        if (m_Cursor == m_BlockEnd)
            NextBlock();
    }
}

void CachedWriter::Align()
{
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    size_t offset = size_t(m_Cursor - m_BlockBegin);
    // Example: offset 6 in the block gets 2 zero bytes, offset 8 none.
    size_t padding = ((offset + 3) & ~size_t(3)) - offset;
    if (padding != 0)
        Write(kZeros, padding);
}

bool CachedWriter::CompleteWriting()
{
    // Without a sink, before InitWrite or after an earlier CompleteWriting, it returns false.
    if (!m_Sink)
        return false;
    size_t position = GetPosition();
    m_Sink->UnlockCacheBlock(m_Block);
    m_Block = -1;
    bool ok = m_Sink->CompleteWriting(position);
    m_Sink = nullptr;
    return ok;
}
