#pragma once
// Reads a range of a block source through its blocks: small values take the in-block fast path (one
// comparison and a copy), reads across a block boundary and bulk reads take the slow path, which checks
// the bounds of the range and of the source. After the first failed check every read delivers zeros.
#include "Serialization/Streams/CacheReaderBase.h"
#include <cstring>

class CachedReader
{
public:
    CachedReader() = default;
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // The read may touch [position, position + size) of the source.
    void InitRead(CacheReaderBase& source, size_t position, size_t size);

    void Read(void* buffer, size_t size)
    {
        if (m_Cursor + size <= m_BlockEnd)
        {
            std::memcpy(buffer, m_Cursor, size);
            m_Cursor += size;
        }
        else
            ReadSlow(buffer, size);
    }
    // Bulk data: whole blocks go straight from the source into the buffer.
    void ReadDirect(void* buffer, size_t size);
    void Seek(size_t position);
    // Moves to the next multiple of 4 (block sizes are multiples of 4, so the absolute position is aligned).
    void Align()
    {
        size_t offset = size_t(m_Cursor - m_BlockBegin);
        m_Cursor = m_BlockBegin + ((offset + 3) & ~size_t(3));
    }
    size_t GetPosition() const { return size_t(m_Block) * m_BlockSize + size_t(m_Cursor - m_BlockBegin); }
    // Returns the final position and releases the block.
    size_t EndRead();

    bool HasFailed() const { return m_OutOfBounds; }
    size_t GetStartPosition() const { return m_StartPosition; }
    size_t GetEndPosition() const { return m_EndPosition; }
    // Bytes left before the end of the range (0 once a check failed).
    size_t GetRemaining() const;
    // Reports one "[Position out of bounds!]" failure for a read of size bytes at position and sets the flag;
    // used when a count read from the stream cannot fit in the bytes left, before anything is allocated.
    void FailReadOf(size_t position, size_t size);
    CacheReaderBase* GetSource() const { return m_Source; }

private:
    void ReadSlow(void* buffer, size_t size);
    // The checks of a read that leaves the fast path: false, with size zeros in out, when it may not happen;
    // otherwise position is where it starts.
    bool BeginSlowRead(uint8_t* out, size_t size, size_t& position);
    bool CheckBounds(size_t position, size_t size);
    void LockBlock(int64_t block);
    void UnlockBlock();

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    int64_t m_Block = -1;
    size_t m_BlockSize = 0;
    // The source's length, read once per InitRead: sources do not change length while they are read.
    size_t m_SourceLength = 0;
    size_t m_StartPosition = 0;
    size_t m_EndPosition = 0;
    bool m_OutOfBounds = false;
};
