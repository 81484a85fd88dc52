/*
 * Hands out fixed-size elements carved from large blocks ("bubbles") taken from AllocateMemory
 * under the pool's label. Each free element stores the next free element in its first
 * pointer-sized bytes, so Allocate pops from a singly linked free list and Deallocate pushes onto
 * it. When the list runs dry, AddBubble allocates another bubble, records it in a growable array
 * and chains its elements in. Clear frees every bubble and the array at once. Registered pools sit
 * in a global list that an atexit handler clears.
 */
#include "Core/Memory/MemoryPool.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Memory/SystemMemory.h"
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Bubble sizes round up to a multiple of this, e.g. a requested 5000 bytes becomes 8192.
constexpr size_t kBubbleGranularity = 4096;

// The registered pools; registration happens from static initialisers and teardown, so a spin lock that
// needs no construction guards the list.
std::atomic_flag gRegistryLock = ATOMIC_FLAG_INIT;
MemoryPool* gRegisteredPools = nullptr;
bool gReleaseAtExitInstalled = false;

class RegistryLock
{
public:
    RegistryLock()
    {
        while (gRegistryLock.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~RegistryLock() { gRegistryLock.clear(std::memory_order_release); }
};

// memcpy reads the link without needing the element to be typed or aligned as a pointer.
void* NextOf(void* element)
{
    void* next;
    memcpy(&next, element, sizeof(next));
    return next;
}

void SetNext(void* element, void* next)
{
    memcpy(element, &next, sizeof(next));
}
} // namespace

MemoryPool::MemoryPool(const char* name, size_t elementSize, size_t bubbleSize, MemoryLabel label,
                       size_t alignment)
    : m_Name(name), m_ElementSize(elementSize < sizeof(void*) ? sizeof(void*) : elementSize),
      m_BubbleSize(AlignUpSize(bubbleSize, kBubbleGranularity)), m_Alignment(alignment), m_Label(label)
{
    // E.g. 8192-byte bubbles of 24-byte elements give 341 elements, leaving 8 bytes unused; an
    // element larger than the bubble gives 0, which AddBubble treats as out of memory.
    m_ElementsPerBubble = m_BubbleSize / m_ElementSize;
}

MemoryPool::~MemoryPool()
{
    // Unlinks itself first so the exit handler never walks into a destroyed pool.
    if (m_Registered)
    {
        RegistryLock lock;
        for (MemoryPool** link = &gRegisteredPools; *link; link = &(*link)->m_NextRegistered)
        {
            if (*link == this)
            {
                *link = m_NextRegistered;
                break;
            }
        }
    }
    Clear();
}

void MemoryPool::AddBubble()
{
    void* bubble =
        m_BubbleSize ? AllocateMemory(m_BubbleSize, m_Alignment, m_Label, 0, __FILE__, __LINE__) : nullptr;
    // The bubble array doubles (1, 2, 4, ...) only when full; if that fails, the new bubble is
    // freed and the count stays unchanged.
    if (bubble != nullptr && m_BubbleCount == m_BubbleCapacity)
    {
        size_t capacity = m_BubbleCapacity == 0 ? 1 : m_BubbleCapacity * 2;
        void** bubbles = static_cast<void**>(ReallocateMemory(
            m_Bubbles, capacity * sizeof(void*), alignof(void*), m_Label, 0, __FILE__, __LINE__));
        if (bubbles == nullptr)
        {
            FreeMemory(bubble, m_Label);
            bubble = nullptr;
        }
        else
        {
            m_Bubbles = bubbles;
            m_BubbleCapacity = capacity;
        }
    }
    if (bubble == nullptr || m_ElementsPerBubble == 0)
    {
        if (bubble)
            FreeMemory(bubble, m_Label);
        LogMessageEntry("out of memory!", 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return;
    }
    m_Bubbles[m_BubbleCount++] = bubble;

    // Chain the elements in address order in front of the free list.
    char* first = static_cast<char*>(bubble);
    // Element i links to i+1 and the last links to the old list head, so the new bubble is used
    // first, lowest address first.
    for (size_t i = 0; i + 1 < m_ElementsPerBubble; ++i)
        SetNext(first + i * m_ElementSize, first + (i + 1) * m_ElementSize);
    SetNext(first + (m_ElementsPerBubble - 1) * m_ElementSize, m_FreeList);
    m_FreeList = first;
}

void* MemoryPool::Allocate(size_t size)
{
    // Any size up to the element size is served; a larger one is logged and gets null.
    if (size > m_ElementSize)
    {
        std::string message =
            FormatString("requested larger amount than block size! requested: %d, blocksize: %d", int(size),
                         int(m_ElementSize));
        LogMessageEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return nullptr;
    }
    if (m_FreeList == nullptr)
    {
        if (!m_AllowGrow)
            return nullptr;
        AddBubble();
        // AddBubble leaves the list empty when it fails.
        if (m_FreeList == nullptr)
            return nullptr;
    }
    void* element = m_FreeList;
    m_FreeList = NextOf(element);
    return element;
}

void MemoryPool::Deallocate(void* element)
{
    SetNext(element, m_FreeList);
    m_FreeList = element;
}

void MemoryPool::Clear()
{
    for (size_t i = 0; i < m_BubbleCount; ++i)
        FreeMemory(m_Bubbles[i], m_Label);
    // Every element handed out before this becomes invalid; the pool can grow again afterwards.
    FreeMemory(m_Bubbles, m_Label);
    m_Bubbles = nullptr;
    m_BubbleCount = 0;
    m_BubbleCapacity = 0;
    m_FreeList = nullptr;
}

void MemoryPool::RegisterForRelease()
{
    RegistryLock lock;
    if (m_Registered)
        return;
    m_Registered = true;
    m_NextRegistered = gRegisteredPools;
    gRegisteredPools = this;
    if (!gReleaseAtExitInstalled)
    {
        gReleaseAtExitInstalled = true;
        atexit(&MemoryPool::ReleaseRegisteredPools);
    }
}

// Pools are only cleared here, not unlinked.
void MemoryPool::ReleaseRegisteredPools()
{
    RegistryLock lock;
    for (MemoryPool* pool = gRegisteredPools; pool; pool = pool->m_NextRegistered)
        pool->Clear();
}
