#include "Core/Memory/SystemHeapAllocator.h"
#include "Core/Log/Log.h"
#include "Core/Memory/HeapBlockHeader.h"
#include "Core/Memory/SystemMemory.h"
#include <cstdlib>
#include <cstring>

SystemHeapAllocator::SystemHeapAllocator(const char* name) : MemoryAllocator(name) {}

// Live blocks are left alone: after shutdown nobody frees them through this allocator any more.
SystemHeapAllocator::~SystemHeapAllocator() = default;

bool SystemHeapAllocator::Register(void* pointer, size_t size)
{
    MutexLock lock(m_Mutex);
    size_t tableBytes = 0;
    if (!m_AddressBitmap.Set(reinterpret_cast<uintptr_t>(pointer), tableBytes))
        return false;
    AddAllocationStats(size);
    m_ReservedBytes.Add(size + kBlockOverhead);
    m_BookkeepingBytes.Add(kBlockOverhead + tableBytes);
    return true;
}

void SystemHeapAllocator::Unregister(void* pointer, size_t size)
{
    MutexLock lock(m_Mutex);
    size_t freedTableBytes = m_AddressBitmap.Clear(reinterpret_cast<uintptr_t>(pointer));
    RemoveAllocationStats(size);
    m_ReservedBytes.Sub(size + kBlockOverhead);
    m_BookkeepingBytes.Sub(kBlockOverhead + freedTableBytes);
}

void* SystemHeapAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kHeapBlockMinAlignment)
        alignment = kHeapBlockMinAlignment;
    if (size > kHeapBlockMaxSize || !IsPowerOfTwo(alignment))
        return nullptr;
    void* raw = SystemAllocate(HeapBlockRawSize(size, alignment));
    if (raw == nullptr)
        return nullptr;
    void* pointer = HeapBlockLayout(raw, size, alignment);
    if (!Register(pointer, size))
    {
        SystemFree(raw);
        return nullptr;
    }
    return pointer;
}

void SystemHeapAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    size_t size = HeapBlockSize(pointer);
    void* raw = HeapBlockRaw(pointer);
    Unregister(pointer, size);
    SystemFree(raw);
}

void* SystemHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment < kHeapBlockMinAlignment)
        alignment = kHeapBlockMinAlignment;
    if (size > kHeapBlockMaxSize || !IsPowerOfTwo(alignment))
        return nullptr;

    size_t oldSize = HeapBlockSize(pointer);
    unsigned char* oldRaw = static_cast<unsigned char*>(HeapBlockRaw(pointer));
    size_t oldOffset = static_cast<unsigned char*>(pointer) - oldRaw;
    size_t keptSize = oldSize < size ? oldSize : size;

    // The resized raw block must still hold the kept data at its old offset (a smaller alignment than
    // before would otherwise cut it off before it is moved into place).
    size_t rawSize = HeapBlockRawSize(size, alignment);
    if (rawSize < oldOffset + keptSize)
        rawSize = oldOffset + keptSize;

    unsigned char* newRaw = static_cast<unsigned char*>(SystemReallocate(oldRaw, rawSize));
    if (newRaw == nullptr)
        return nullptr;

    Unregister(pointer, oldSize);
    uintptr_t newPointer = AlignUpAddress(reinterpret_cast<uintptr_t>(newRaw) + 4, alignment);
    size_t newOffset = newPointer - reinterpret_cast<uintptr_t>(newRaw);
    if (newOffset != oldOffset)
        memmove(newRaw + newOffset, newRaw + oldOffset, keptSize);
    void* result = HeapBlockLayout(newRaw, size, alignment);
    if (!Register(result, size))
    {
        // The old block is gone already and the new one cannot be recorded: the system could not give
        // the few bytes of an address table. There is no way to honour the call.
        ConsolePrint("SystemHeapAllocator (%s): out of memory for the address table\n", m_Name);
        abort();
    }
    return result;
}

bool SystemHeapAllocator::Contains(const void* pointer)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (address == 0 || (address & (kHeapBlockMinAlignment - 1)) != 0)
        return false;
    MutexLock lock(m_Mutex);
    return m_AddressBitmap.Test(address);
}

size_t SystemHeapAllocator::GetPtrSize(const void* pointer)
{
    return HeapBlockSize(pointer);
}
