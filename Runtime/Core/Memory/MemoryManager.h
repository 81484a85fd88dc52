#pragma once
// Every allocation of the engine goes through AllocateMemory / FreeMemory with a memory label.
#include "Core/Memory/MemoryLabel.h"
#include <cstddef>
#include <cstdint>

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionMayFail = 0x1,
};

void* AllocateMemory(size_t size, size_t alignment, MemoryLabel label, uint32_t options = 0,
                     const char* file = "", int32_t line = 0);
void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options = 0,
                       const char* file = "", int32_t line = 0);
void FreeMemory(void* pointer, MemoryLabel label);

// Each engine thread calls the first before any other work and the second as its last act; the main
// thread's first call sets up the built-in allocators. tempSize 0 picks the default stack block size.
void MemoryManagerThreadInitialize(uint32_t tempSize = 0);
void MemoryManagerThreadCleanup();
