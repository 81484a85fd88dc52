#pragma once
// A block source: a disk file, an archive member or a byte array. The cached reader locks one block at a
// time and reads bulk data around the blocks with DirectRead.
#include <cstddef>
#include <cstdint>
#include <string>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    // Reads size bytes at position straight into buffer, bypassing the blocks.
    virtual bool DirectRead(void* buffer, size_t position, size_t size) = 0;
    // Makes one block available; begin/end bound its bytes (empty past the end of the source).
    virtual void LockCacheBlock(int64_t blockIndex, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int64_t blockIndex) = 0;
    // Block size in bytes, a multiple of 4.
    virtual size_t GetCacheSize() const = 0;
    // The name used in messages.
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The whole data when it lives in memory; the base logs and returns null.
    virtual const uint8_t* GetAddressOfMemory();
};
