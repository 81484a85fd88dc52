// Plain system allocation used until the memory manager lands; replaced by MemoryManager.cpp.
#include "Core/Memory/MemoryManager.h"
#include <cstdlib>

void* AllocateMemory(size_t size, size_t alignment, MemoryLabel, uint32_t, const char*, int32_t)
{
    if (alignment < 16)
        alignment = 16;
    // Rounds the size up to a multiple of the alignment for aligned_alloc: 20 bytes at alignment
    // 16 become 32, and 0 asks for one alignment unit.
    size = (size + alignment - 1) / alignment * alignment;
    return aligned_alloc(alignment, size == 0 ? alignment : size);
}

void* ReallocateMemory(void* pointer, size_t size, size_t, MemoryLabel, uint32_t, const char*, int32_t)
{
    // realloc receives only the pointer and size.
    return realloc(pointer, size);
}

void FreeMemory(void* pointer, MemoryLabel)
{
    free(pointer);
}

void MemoryManagerThreadInitialize(uint32_t)
{
}

void MemoryManagerThreadCleanup()
{
}
