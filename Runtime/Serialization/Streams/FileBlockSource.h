#pragma once
// A disk file read through two block slots. Locking a block that no slot holds requests it; afterwards the
// next block is requested ahead into the other slot when that slot is free. A requested block is read when
// it is first needed, together with the block requested after it, in one vectored read: for files in the
// page cache a system call costs as much as copying a block, so reads are batched instead of being handed to
// a thread, and for files on a device the kernel's own sequential read-ahead keeps the next pages coming.
#include "Serialization/Streams/CacheReaderBase.h"
#include <mutex>
#include <vector>

class FileBlockSource : public CacheReaderBase
{
public:
    static constexpr size_t kSerializedFileBlockSize = 7168;

    FileBlockSource() = default;
    ~FileBlockSource() override;
    FileBlockSource(const FileBlockSource&) = delete;
    FileBlockSource& operator=(const FileBlockSource&) = delete;

    // Opens the file; false when it cannot be opened.
    bool Open(const std::string& path, size_t blockSize = kSerializedFileBlockSize);

    bool DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int64_t blockIndex) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileLength; }

    // Number of blocks the source has requested, read-ahead included (tests check the read-ahead with it).
    int GetBlockReadCount() const;
    // Number of system reads that filled slots (each fills one block, or a block and the one after it).
    int GetSystemReadCount() const;

private:
    struct Slot
    {
        std::vector<uint8_t> buffer;
        int64_t block = -1;
        size_t size = 0;
        int useCount = 0;
        bool loaded = false;
    };

    void Request(Slot& slot, int64_t block);
    // Reads slot's block, and next's block in the same system call when next waits for the block after it.
    void Load(Slot& slot, Slot& next);
    size_t ReadAt(void* buffer, size_t position, size_t size) const;
    size_t BlockBytes(int64_t block) const;

    std::string m_Path;
    int m_File = -1;
    size_t m_BlockSize = kSerializedFileBlockSize;
    size_t m_FileLength = 0;
    Slot m_Slots[2];
    int m_BlockReads = 0;
    int m_SystemReads = 0;
    mutable std::mutex m_Mutex;
};
