#pragma once
// The header in front of every block of the system heap and of the dynamic heap's large blocks.
//
// The system is asked for size + alignment + 3 bytes (raw, 16-byte aligned). The returned pointer p is the
// first multiple of the alignment above raw + 3. The 32-bit word at p - 4 holds (size << 1) | padded. When
// p - 4 > raw the block is padded: the bytes from raw up to p - 5 are 0xAA, and the 32-bit word at p - 8
// holds the padding length p - 4 - raw, so the raw block is p - 4 - padding. Alignments are at least 16, so a
// block is always padded by at least 12 bytes; the top bit of the padding word carries bit 31 of the size,
// which the shifted size word cannot hold (sizes up to 4 GiB are allowed on 64-bit machines).
#include <cstddef>
#include <cstdint>

constexpr size_t kHeapBlockMinAlignment = 16;
// Sizes are 32-bit: the manager's overflow guard keeps every request below 4 GiB.
constexpr size_t kHeapBlockMaxSize = 0xFFFFFFFFu;

inline size_t HeapBlockRawSize(size_t size, size_t alignment)
{
    return size + alignment + 3;
}

// Writes the header into raw (a block of HeapBlockRawSize bytes) and returns the user pointer.
void* HeapBlockLayout(void* raw, size_t size, size_t alignment);
size_t HeapBlockSize(const void* pointer);
void* HeapBlockRaw(const void* pointer);
