/*
 * InitRead locks the first block of the range, Read, ReadDirect and Seek move a cursor through
 * locked blocks, and EndRead returns the position and unlocks. A bounds failure sets m_OutOfBounds
 * and empties the current block, so every later read falls to the slow path and yields zeros; only
 * the next InitRead clears the flag.
 */
#include "Serialization/Streams/CachedReader.h"
#include "Core/Log/Log.h"
#include <algorithm>

CachedReader::~CachedReader()
{
    UnlockBlock();
}

void CachedReader::LockBlock(int64_t block)
{
    m_Block = block;
    m_Source->LockCacheBlock(block, &m_BlockBegin, &m_BlockEnd);
    // Clamp the end to the end of the read so that the fast path never passes it.
    size_t blockStart = size_t(block) * m_BlockSize;
    // Example: block size 4096 and a read ending at 5000 cut block 1 (from 4096) to 904 bytes; a
    // block wholly past the end gets limit 0 and is empty.
    size_t limit = m_EndPosition > blockStart ? m_EndPosition - blockStart : 0;
    if (size_t(m_BlockEnd - m_BlockBegin) > limit)
        m_BlockEnd = m_BlockBegin + limit;
    // After a failed check the fast path is closed: every read takes the slow path and delivers zeros.
    if (m_OutOfBounds)
        m_BlockEnd = m_BlockBegin;
    m_Cursor = m_BlockBegin;
}

void CachedReader::UnlockBlock()
{
    // m_Block -1 means no block is locked, so repeated calls and the destructor do nothing.
    if (m_Block >= 0 && m_Source)
        m_Source->UnlockCacheBlock(m_Block);
    m_Block = -1;
}

void CachedReader::InitRead(CacheReaderBase& source, size_t position, size_t size)
{
    UnlockBlock();
    m_Source = &source;
    m_BlockSize = source.GetCacheSize();
    m_SourceLength = source.GetFileLength();
    m_StartPosition = position;
    m_EndPosition = position + size;
    m_OutOfBounds = false;
    // Assumes a nonzero block size. Any previous block was released above; if position lies past
    // the source the check empties the block, and the cursor set below then sits past the end,
    // which keeps the fast path closed.
    LockBlock(int64_t(position / m_BlockSize));
    CheckBounds(position, 0);
    m_Cursor = m_BlockBegin + (position - size_t(m_Block) * m_BlockSize);
}

size_t CachedReader::GetRemaining() const
{
    if (m_OutOfBounds)
        return 0;
    size_t position = GetPosition();
    // Counts to whichever comes first, the range end or the source end.
    size_t end = std::min(m_EndPosition, m_SourceLength);
    return position < end ? end - position : 0;
}

// All three limits are tested and each failure logs separately. Example: range [100, 200) on a
// 150-byte source, a 60-byte read at 120 fails both the source-length and the range-end test and
// logs twice.
bool CachedReader::CheckBounds(size_t position, size_t size)
{
    bool ok = true;
    const char* kMessage =
        "The file '%s' is corrupted! Remove it and launch plorn again!\n[Position out of bounds!]";
    if (m_SourceLength < position + size)
    {
        ErrorString(kMessage, m_Source->GetPathName().c_str());
        ok = false;
    }
    if (m_EndPosition < position + size)
    {
        ErrorString(kMessage, m_Source->GetPathName().c_str());
        ok = false;
    }
    if (position < m_StartPosition)
    {
        ErrorString(kMessage, m_Source->GetPathName().c_str());
        ok = false;
    }
    if (!ok)
    {
        m_OutOfBounds = true;
        m_BlockEnd = m_BlockBegin;
    }
    return ok;
}

void CachedReader::FailReadOf(size_t, size_t)
{
    // Only the first failure is logged; the arguments are not used in the message.
    if (m_OutOfBounds)
        return;
    ErrorString("The file '%s' is corrupted! Remove it and launch plorn again!\n[Position out of bounds!]",
                m_Source->GetPathName().c_str());
    m_OutOfBounds = true;
    m_BlockEnd = m_BlockBegin;
}

bool CachedReader::BeginSlowRead(uint8_t* out, size_t size, size_t& position)
{
    // Fails without checking when a check already failed or no block is locked.
    if (!m_OutOfBounds && m_Block >= 0)
    {
        position = GetPosition();
        if (CheckBounds(position, size))
            return true;
    }
    std::memset(out, 0, size);
    return false;
}

// The bounds of the whole read are checked once up front; then the rest of the current block is
// copied and later blocks are locked one by one.
void CachedReader::ReadSlow(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t position = 0;
    if (!BeginSlowRead(out, size, position))
        return;
    while (size > 0)
    {
        size_t available = m_Cursor < m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0;
        size_t piece = std::min(available, size);
        if (piece != 0)
            std::memcpy(out, m_Cursor, piece);
        m_Cursor += piece;
        out += piece;
        size -= piece;
        if (size == 0)
            break;
        int64_t next = m_Block + 1;
        UnlockBlock();
        LockBlock(next);
        if (m_BlockBegin == m_BlockEnd)
        {
            // The source delivered less than its length promised.
            m_OutOfBounds = true;
            // Only the uncopied tail is zeroed, and no message is logged here, unlike the bounds
            // checks.
            std::memset(out, 0, size);
            return;
        }
    }
}

// Example: block size 4096, cursor at 4000 in block 0, read of 10000 bytes: 96 bytes come from the
// block, 8192 from one DirectRead at 4096, and the last 1712 through block 3 via ReadSlow.
void CachedReader::ReadDirect(void* buffer, size_t size)
{
    if (m_Cursor + size <= m_BlockEnd)
    {
        if (size != 0)
            std::memcpy(buffer, m_Cursor, size);
        m_Cursor += size;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t position = 0;
    if (!BeginSlowRead(out, size, position))
        return;
    // Complete the current block.
    size_t available = m_Cursor < m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0;
    size_t head = std::min(available, size);
    if (head != 0)
        std::memcpy(out, m_Cursor, head);
    m_Cursor += head;
    out += head;
    size -= head;
    position += head;
    if (size == 0)
        return;
    // Whole blocks with one direct read.
    size_t limit = std::min(m_SourceLength, position + size);
    size_t whole = ((limit - position) / m_BlockSize) * m_BlockSize;
    if (whole != 0)
    {
        if (!m_Source->DirectRead(out, position, whole))
        {
            m_OutOfBounds = true;
            // Zeroes everything not yet delivered, including the part DirectRead was meant to
            // fill.
            std::memset(out, 0, size);
            return;
        }
        out += whole;
        size -= whole;
        position += whole;
    }
    UnlockBlock();
    // Relocks at the new position even when nothing is left, so the cursor and GetPosition agree.
    LockBlock(int64_t(position / m_BlockSize));
    m_Cursor = m_BlockBegin + (position - size_t(m_Block) * m_BlockSize);
    if (size != 0)
        ReadSlow(out, size);
}

// Only the start is checked here; a position past the end leaves the cursor beyond the clamped
// block end, so the next read's slow-path check fails.
void CachedReader::Seek(size_t position)
{
    int64_t block = int64_t(position / m_BlockSize);
    if (block != m_Block)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Cursor = m_BlockBegin + (position - size_t(m_Block) * m_BlockSize);
    // The fast path checks only the end: a position before the start fails here.
    if (position < m_StartPosition && !m_OutOfBounds)
        CheckBounds(position, 0);
}

size_t CachedReader::EndRead()
{
    // Without a locked block (never initialized or already ended) the range end is returned.
    if (m_Block < 0)
        return m_EndPosition;
    size_t position = GetPosition();
    // A final position before the range start is reported before the block is released.
    if (!m_OutOfBounds)
        CheckBounds(position, 0);
    UnlockBlock();
    return position;
}
