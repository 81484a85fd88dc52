#pragma once
// The general heap: every block comes from the system with a small header in front of it (see
// HeapBlockHeader.h), and an address bitmap answers in a few table lookups whether a pointer is one of ours.
#include "Core/Memory/AddressBitmap.h"
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Threads/Mutex.h"

class SystemHeapAllocator : public MemoryAllocator
{
public:
    explicit SystemHeapAllocator(const char* name);
    ~SystemHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) override;

    // What each block adds to the reserved and bookkeeping statistics beyond its size.
    static constexpr size_t kBlockOverhead = 19;

private:
    // Records a block; false when the address table could not grow.
    bool Register(void* pointer, size_t size);
    void Unregister(void* pointer, size_t size);

    Mutex m_Mutex;
    AddressBitmap m_AddressBitmap;
};
