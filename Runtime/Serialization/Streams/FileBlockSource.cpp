#include "Serialization/Streams/FileBlockSource.h"
#include "Core/Log/Log.h"
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileBlockSource::~FileBlockSource()
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_RequestSignal.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_File >= 0)
        close(m_File);
}

bool FileBlockSource::Open(const std::string& path, size_t blockSize)
{
    m_Path = path;
    m_BlockSize = (blockSize + 3) & ~size_t(3);
    m_File = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_File < 0)
        return false;
    struct stat info;
    if (fstat(m_File, &info) != 0)
        return false;
    m_FileLength = size_t(info.st_size);
    for (Slot& slot : m_Slots)
        slot.buffer.resize(m_BlockSize);
    m_Thread = std::thread([this] { ReadThread(); });
    return true;
}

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

void FileBlockSource::ReadThread()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        Slot* pending = nullptr;
        for (Slot& slot : m_Slots)
            if (slot.state == SlotState::Pending)
                pending = &slot;
        if (!pending)
        {
            if (m_Quit)
                return;
            m_RequestSignal.wait(lock);
            continue;
        }
        int64_t block = pending->block;
        uint8_t* buffer = pending->buffer.data();
        lock.unlock();
        size_t position = size_t(block) * m_BlockSize;
        size_t wanted = position < m_FileLength ? std::min(m_BlockSize, m_FileLength - position) : 0;
        size_t got = wanted ? ReadAt(buffer, position, wanted) : 0;
        lock.lock();
        pending->size = got;
        pending->state = SlotState::Ready;
        m_DoneSignal.notify_all();
    }
}

void FileBlockSource::StartRead(Slot& slot, int64_t block)
{
    slot.block = block;
    slot.size = 0;
    slot.state = SlotState::Pending;
    ++m_BlockReads;
    m_RequestSignal.notify_one();
}

void FileBlockSource::WaitUntilReady(std::unique_lock<std::mutex>& lock, Slot& slot)
{
    m_DoneSignal.wait(lock, [&] { return slot.state != SlotState::Pending; });
}

void FileBlockSource::LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_File < 0 || blockIndex < 0 || size_t(blockIndex) * m_BlockSize >= m_FileLength)
    {
        *begin = *end = m_Slots[0].buffer.data();
        return;
    }
    Slot* slot = nullptr;
    for (Slot& s : m_Slots)
        if (s.block == blockIndex && s.state != SlotState::Empty)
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
        WaitUntilReady(lock, *slot);
        StartRead(*slot, blockIndex);
    }
    ++slot->useCount;
    WaitUntilReady(lock, *slot);
    *begin = slot->buffer.data();
    *end = *begin + slot->size;

    // One block of read-ahead into the other slot when it is free.
    int64_t next = blockIndex + 1;
    Slot& other = (slot == &m_Slots[0]) ? m_Slots[1] : m_Slots[0];
    if (other.useCount == 0 && !(other.block == next && other.state != SlotState::Empty) &&
        size_t(next) * m_BlockSize < m_FileLength)
    {
        if (other.state != SlotState::Pending)
            StartRead(other, next);
    }
}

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
    if (position > m_FileLength || m_FileLength - position < size)
    {
        ErrorString("m_FileSize - position < size");
        return false;
    }
    return ReadAt(buffer, position, size) == size;
}

int FileBlockSource::GetBlockReadCount() const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_BlockReads;
}
