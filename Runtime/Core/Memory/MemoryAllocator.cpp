#include "Core/Memory/MemoryAllocator.h"

namespace
{
// Every allocator gets the next number at construction; the first is 1.
std::atomic<uint32_t> gAllocatorIdentifierCounter{0};
} // namespace

MemoryAllocator::MemoryAllocator(const char* name)
    : m_Name(name), m_Identifier(gAllocatorIdentifierCounter.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

MemoryAllocator::~MemoryAllocator() = default;

bool MemoryAllocator::TryDeallocate(void* pointer)
{
    if (!Contains(pointer))
        return false;
    Deallocate(pointer);
    return true;
}
