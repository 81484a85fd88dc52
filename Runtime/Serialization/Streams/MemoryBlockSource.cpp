/*
 * Hands out pointer ranges straight into the caller's array, with block i covering bytes from i *
 * blockSize up to the array's end.
 */
#include "Serialization/Streams/MemoryBlockSource.h"
#include "Core/Log/Log.h"
#include <cstring>

MemoryBlockSource::MemoryBlockSource(const uint8_t* data, size_t size, size_t blockSize, std::string name)
    : m_Data(data), m_Size(size), m_BlockSize(blockSize), m_Name(std::move(name))
{
    // With blockSize 0, a 10-byte array gives one 12-byte block, and an empty array gets 4 so the
    // size is never zero.
    if (m_BlockSize == 0)
        m_BlockSize = size == 0 ? 4 : (size + 3) & ~size_t(3);
    // A given size is rounded the same way, so 7170 becomes 7172.
    m_BlockSize = (m_BlockSize + 3) & ~size_t(3);
}

bool MemoryBlockSource::DirectRead(void* buffer, size_t position, size_t size)
{
    if (position > m_Size || m_Size - position < size)
    {
        ErrorString("m_FileSize - position < size");
        return false;
    }
    if (size != 0)
        std::memcpy(buffer, m_Data + position, size);
    return true;
}

void MemoryBlockSource::LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end)
{
    // The block's bytes are never written through these pointers.
    uint8_t* base = const_cast<uint8_t*>(m_Data);
    size_t first = size_t(blockIndex) * m_BlockSize;
    // Out-of-range blocks give an empty range at the array's end. The last block is cut short:
    // with 10 bytes and block size 4, block 2 covers bytes 8 to 10.
    if (blockIndex < 0 || first >= m_Size)
    {
        *begin = *end = base + m_Size;
        return;
    }
    size_t last = first + m_BlockSize < m_Size ? first + m_BlockSize : m_Size;
    *begin = base + first;
    *end = base + last;
}
