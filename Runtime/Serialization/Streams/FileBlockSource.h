#pragma once
// A disk file read through two block slots. Locking a block that no slot holds reads it (asynchronously,
// then waits); afterwards the next block is read ahead into the other slot when that slot is free.
#include "Serialization/Streams/CacheReaderBase.h"
#include <condition_variable>
#include <mutex>
#include <thread>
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

    // Number of block reads the source has issued (tests check the read-ahead with it).
    int GetBlockReadCount() const;

private:
    enum class SlotState
    {
        Empty,
        Pending,
        Ready,
    };
    struct Slot
    {
        std::vector<uint8_t> buffer;
        int64_t block = -1;
        size_t size = 0;
        int useCount = 0;
        SlotState state = SlotState::Empty;
    };

    void StartRead(Slot& slot, int64_t block);
    void WaitUntilReady(std::unique_lock<std::mutex>& lock, Slot& slot);
    void ReadThread();
    size_t ReadAt(void* buffer, size_t position, size_t size) const;

    std::string m_Path;
    int m_File = -1;
    size_t m_BlockSize = kSerializedFileBlockSize;
    size_t m_FileLength = 0;
    Slot m_Slots[2];
    int m_BlockReads = 0;
    mutable std::mutex m_Mutex;
    std::condition_variable m_RequestSignal;
    std::condition_variable m_DoneSignal;
    bool m_Quit = false;
    std::thread m_Thread;
};
