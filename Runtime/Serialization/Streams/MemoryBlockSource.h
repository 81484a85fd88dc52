#pragma once
// A block source over bytes in memory. The bytes are not copied: the caller keeps them alive.
#include "Serialization/Streams/CacheReaderBase.h"

class MemoryBlockSource : public CacheReaderBase
{
public:
    // blockSize 0 makes the whole array one block (rounded up to a multiple of 4).
    MemoryBlockSource(const uint8_t* data, size_t size, size_t blockSize = 0, std::string name = "memory");

    bool DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int64_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Name; }
    size_t GetFileLength() const override { return m_Size; }
    const uint8_t* GetAddressOfMemory() override { return m_Data; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_BlockSize;
    std::string m_Name;
};
