#pragma once
// The system primitives below the allocators: 16-byte aligned blocks from the C library, a resize that keeps
// the contents and a release. Nothing here goes through the memory manager.
#include <cstddef>
#include <cstdint>

constexpr size_t kSystemAlignment = 16;

void* SystemAllocate(size_t size);
void* SystemAllocateZeroed(size_t size);
// Resizes a block of SystemAllocate; null leaves the old block untouched.
void* SystemReallocate(void* pointer, size_t size);
void SystemFree(void* pointer);

inline uintptr_t AlignUpAddress(uintptr_t value, uintptr_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

inline size_t AlignUpSize(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

inline bool IsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
