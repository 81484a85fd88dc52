/*
 * Places block i at byte i * blockSize of the caller's vector and grows the vector, zero-filled,
 * on each lock. Growing can move the data, so pointers from an earlier lock may not survive a
 * later one.
 */
#include "Serialization/Streams/MemoryBlockSink.h"

MemoryBlockSink::MemoryBlockSink(std::vector<uint8_t>& bytes, size_t blockSize)
    : m_Bytes(bytes), m_BlockSize((blockSize + 3) & ~size_t(3))
{
    m_Bytes.clear();
}

void MemoryBlockSink::LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end)
{
    size_t first = size_t(blockIndex) * m_BlockSize;
    if (m_Bytes.size() < first + m_BlockSize)
        m_Bytes.resize(first + m_BlockSize);
    *begin = m_Bytes.data() + first;
    *end = *begin + m_BlockSize;
}

bool MemoryBlockSink::CompleteWriting(size_t size)
{
    if (size > m_Bytes.size())
        return false;
    m_Bytes.resize(size);
    return true;
}
