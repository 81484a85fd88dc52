#pragma once
#include <cstdint>

// The category every allocation is charged to. Only the labels the object model needs are listed here
// until the memory manager lands with the full table.
using MemoryLabel = int32_t;

enum : MemoryLabel
{
    kMemTempAlloc = 1,
    kMemTempJobAlloc = 2,
    kMemTempOverflow = 3,
    kMemDefault = 5,
    kMemNewDelete = 8,
    kMemThread = 10,
    kMemManager = 12,
    kMemSerialization = 37,
    kMemBaseObject = 50,
    kMemString = 66,
    kMemPoolAlloc = 72,
    kMemTypeTree = 75,
};
