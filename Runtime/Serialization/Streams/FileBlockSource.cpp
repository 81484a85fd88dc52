/*
 * Serves fixed-size blocks of a read-only file through two buffer slots guarded by one mutex.
 * LockCacheBlock finds or claims a slot for the block and queues the following block into the
 * other slot. It then loads the locked block on demand through Load, which reads both blocks in
 * one preadv when the queued one is next in line. UnlockCacheBlock lowers the slot's use count,
 * and a slot with a nonzero count is never reassigned. DirectRead skips the slots and reads at an
 * absolute position.
 */
#include "Serialization/Streams/FileBlockSource.h"
#include "Core/Log/Log.h"
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

FileBlockSource::~FileBlockSource()
{
    if (m_File >= 0)
        close(m_File);
}

bool FileBlockSource::Open(const std::string& path, size_t blockSize)
{
    m_Path = path;
    // Rounds up to a multiple of 4, so 7170 becomes 7172 and 7168 stays.
    m_BlockSize = (blockSize + 3) & ~size_t(3);
    m_File = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_File < 0)
        return false;
    struct stat info;
    if (fstat(m_File, &info) != 0)
        return false;
    m_FileLength = size_t(info.st_size);
    // Both slots get full-size buffers here, so Load never has to grow them.
    for (Slot& slot : m_Slots)
        slot.buffer.resize(m_BlockSize);
    return true;
}

// Repeats pread until size bytes arrive, because one call may return fewer. It stops at end of
// file (0) or on an error (negative) and returns the count actually read. pread takes its own
// offset and does not move the descriptor's file position.
size_t FileBlockSource::ReadAt(void* buffer, size_t position, size_t size) const
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = pread(m_File, static_cast<uint8_t*>(buffer) + done, size - done, off_t(position + done));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

// With 7168-byte blocks and a 10000-byte file, block 1 starts at 7168 and has 2832 bytes, and
// block 2 has 0.
size_t FileBlockSource::BlockBytes(int64_t block) const
{
    size_t position = size_t(block) * m_BlockSize;
    return position < m_FileLength ? std::min(m_BlockSize, m_FileLength - position) : 0;
}

// Only assigns the block and marks it unread; Load does the reading. It is counted here, so a
// read-ahead block counts even before it is loaded.
void FileBlockSource::Request(Slot& slot, int64_t block)
{
    slot.block = block;
    slot.size = 0;
    slot.loaded = false;
    ++m_BlockReads;
}

void FileBlockSource::Load(Slot& slot, Slot& next)
{
    size_t position = size_t(slot.block) * m_BlockSize;
    size_t wanted = BlockBytes(slot.block);
    // The next slot rides along only when it is unread, unlocked and waiting for exactly the
    // following block.
    bool withNext = !next.loaded && next.block == slot.block + 1 && next.useCount == 0;
    size_t nextWanted = withNext ? BlockBytes(next.block) : 0;

    ++m_SystemReads;
    if (nextWanted == 0)
    {
        slot.size = ReadAt(slot.buffer.data(), position, wanted);
        slot.loaded = true;
        return;
    }
    // The two blocks are contiguous in the file, so one preadv at the first block's offset fills
    // both buffers.
    iovec pieces[2] = {{slot.buffer.data(), wanted}, {next.buffer.data(), nextWanted}};
    ssize_t got = preadv(m_File, pieces, 2, off_t(position));
    size_t total = got > 0 ? size_t(got) : 0;
    if (total < wanted + nextWanted)
    {
        // A short vectored read (a signal, or the file shrank): finish each block on its own.
        size_t first = std::min(total, wanted);
        // Example: wanted 7168, nextWanted 2832, preadv returns 8000. The first block is complete,
        // the second has 832 bytes, and ReadAt fetches its remaining 2000 from position + 8000.
        first += ReadAt(slot.buffer.data() + first, position + first, wanted - first);
        size_t second = total > wanted ? total - wanted : 0;
        second += ReadAt(next.buffer.data() + second, position + wanted + second, nextWanted - second);
        slot.size = first;
        next.size = second;
    }
    else
    {
        slot.size = wanted;
        next.size = nextWanted;
    }
    slot.loaded = true;
    next.loaded = true;
}

void FileBlockSource::LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A closed file, a negative index or a block at or past the end yields an empty range (begin
    // equals end).
    if (m_File < 0 || blockIndex < 0 || size_t(blockIndex) * m_BlockSize >= m_FileLength)
    {
        *begin = *end = m_Slots[0].buffer.data();
        return;
    }
    Slot* slot = nullptr;
    for (Slot& s : m_Slots)
        if (s.block == blockIndex)
            slot = &s;
    if (!slot)
    {
        // A free slot, preferring one that does not hold the block after this one.
        for (Slot& s : m_Slots)
            if (s.useCount == 0 && (!slot || s.block != blockIndex + 1))
                slot = &s;
        if (!slot)
        {
            ErrorString("The file '%s' has no free cache block", m_Path.c_str());
            *begin = *end = m_Slots[0].buffer.data();
            return;
        }
        Request(*slot, blockIndex);
    }

    // One block of read-ahead into the other slot when it is free.
    int64_t next = blockIndex + 1;
    // Read-ahead is only queued here. It is read together with the locked block when that block
    // still needs loading, or else when the queued block is itself locked.
    Slot& other = (slot == &m_Slots[0]) ? m_Slots[1] : m_Slots[0];
    if (other.useCount == 0 && other.block != next && size_t(next) * m_BlockSize < m_FileLength)
        Request(other, next);

    if (!slot->loaded)
        Load(*slot, other);
    // The count pins the slot, because the free search and the read-ahead both skip slots with a
    // nonzero count.
    ++slot->useCount;
    *begin = slot->buffer.data();
    *end = *begin + slot->size;
}

// Lowers the count of the first slot that holds the block with a nonzero count; unlocking a block
// no slot holds does nothing.
void FileBlockSource::UnlockCacheBlock(int64_t blockIndex)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (Slot& s : m_Slots)
        if (s.block == blockIndex && s.useCount > 0)
        {
            --s.useCount;
            return;
        }
}

bool FileBlockSource::DirectRead(void* buffer, size_t position, size_t size)
{
    // Two comparisons keep position + size from overflowing: length 100, position 90 and size 20
    // fail because 10 < 20. A short read, for example when the file shrank, also returns false.
    if (position > m_FileLength || m_FileLength - position < size)
    {
        ErrorString("m_FileSize - position < size");
        return false;
    }
    return ReadAt(buffer, position, size) == size;
}

// Read under the mutex because LockCacheBlock updates the counters while holding it.
int FileBlockSource::GetBlockReadCount() const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_BlockReads;
}

int FileBlockSource::GetSystemReadCount() const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_SystemReads;
}
