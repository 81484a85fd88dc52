#include "Core/Memory/SystemMemory.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// glibc hands out blocks aligned to 16 bytes on x86-64 (and on i386 since 2.26); when the natural alignment
// is smaller the aligned entry points are used instead.
namespace
{
constexpr bool kMallocIsAligned = alignof(std::max_align_t) >= kSystemAlignment;
} // namespace

void* SystemAllocate(size_t size)
{
    if (size == 0)
        size = 1;
    if constexpr (kMallocIsAligned)
        return malloc(size);
    void* pointer = nullptr;
    if (posix_memalign(&pointer, kSystemAlignment, size) != 0)
        return nullptr;
    return pointer;
}

void* SystemAllocateZeroed(size_t size)
{
    if constexpr (kMallocIsAligned)
        return calloc(1, size == 0 ? 1 : size);
    void* pointer = SystemAllocate(size);
    if (pointer)
        memset(pointer, 0, size);
    return pointer;
}

void* SystemReallocate(void* pointer, size_t size)
{
    if (size == 0)
        size = 1;
    if constexpr (kMallocIsAligned)
        return realloc(pointer, size);
    // Without naturally aligned blocks the resize moves the contents itself, so that the old block stays
    // untouched when no new one can be had.
    void* resized = SystemAllocate(size);
    if (resized == nullptr)
        return nullptr;
    if (pointer)
    {
        size_t oldSize = malloc_usable_size(pointer);
        memcpy(resized, pointer, oldSize < size ? oldSize : size);
        free(pointer);
    }
    return resized;
}

void SystemFree(void* pointer)
{
    free(pointer);
}
