/*
 * Writes and reads the block header described in HeapBlockHeader.h, finding everything from the
 * user pointer through the word at p - 4 and, when padded, the word at p - 8. Example with raw at
 * 0x1000 and alignment 16: p is 0x1010, the padding is 12 bytes, 0x1008 holds 12 plus size bit 31,
 * and HeapBlockRaw gives 0x1010 - 4 - 12 = 0x1000.
 */
#include "Core/Memory/HeapBlockHeader.h"
#include "Core/Memory/SystemMemory.h"
#include <cstring>

namespace
{
constexpr unsigned char kPaddingByte = 0xAA;
constexpr uint32_t kPaddingLengthMask = 0x7FFFFFFFu;
constexpr uint32_t kSizeBit31 = 0x80000000u;

// memcpy reads and writes the words without assuming they are 4-byte aligned.
uint32_t Load32(uintptr_t address)
{
    uint32_t value;
    memcpy(&value, reinterpret_cast<const void*>(address), sizeof(value));
    return value;
}

void Store32(uintptr_t address, uint32_t value)
{
    memcpy(reinterpret_cast<void*>(address), &value, sizeof(value));
}
} // namespace

void* HeapBlockLayout(void* raw, size_t size, size_t alignment)
{
    uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t pointer = AlignUpAddress(start + 4, alignment);
    uint32_t size32 = static_cast<uint32_t>(size);
    uint32_t padded = pointer - 4 > start ? 1 : 0;
    if (padded)
    {
        uintptr_t padding = pointer - 4 - start;
        memset(raw, kPaddingByte, padding);
        Store32(pointer - 8, static_cast<uint32_t>(padding) | (size32 & kSizeBit31));
    }
    Store32(pointer - 4, (size32 << 1) | padded);
    return reinterpret_cast<void*>(pointer);
}

size_t HeapBlockSize(const void* pointer)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    uint32_t header = Load32(p - 4);
    size_t size = header >> 1;
    if (header & 1)
        size |= Load32(p - 8) & kSizeBit31;
    return size;
}

void* HeapBlockRaw(const void* pointer)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    uint32_t header = Load32(p - 4);
    if ((header & 1) == 0)
        return reinterpret_cast<void*>(p - 4);
    return reinterpret_cast<void*>(p - 4 - (Load32(p - 8) & kPaddingLengthMask));
}
