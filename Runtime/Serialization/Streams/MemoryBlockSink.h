#pragma once
// A block sink that grows a byte array as blocks are requested; at completion the array is cut to the
// number of bytes written.
#include "Serialization/Streams/CacheWriterBase.h"
#include <vector>

class MemoryBlockSink : public CacheWriterBase
{
public:
    explicit MemoryBlockSink(std::vector<uint8_t>& bytes, size_t blockSize = 4096);

    void LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int64_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "memory"; }
    bool CompleteWriting(size_t size) override;
    uint8_t* GetAddressOfMemory() override { return m_Bytes.data(); }

private:
    std::vector<uint8_t>& m_Bytes;
    size_t m_BlockSize;
};
