#pragma once
// A block sink: the cached writer locks one block at a time for writing and completes the sink with the
// final size.
#include <cstddef>
#include <cstdint>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    virtual void LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int64_t blockIndex) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    // The final size is the number of bytes written; returns success.
    virtual bool CompleteWriting(size_t size) = 0;
    // The whole data when it lives in memory; the base logs and returns null.
    virtual uint8_t* GetAddressOfMemory();
};
