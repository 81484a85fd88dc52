#pragma once
// Helpers shared by the memory tests: bringing the manager up on the main thread, allocators that refuse
// or count, and capturing what the allocators print.
#include "Core/LogTestSupport.h"
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/MainThread.h"
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace MemoryTest
{
// Every test runs on the process's main thread; the first call sets up the built-in allocators.
inline void EnsureManagerActive()
{
    SetMainThread();
    if (!GetMemoryManager().IsActive())
        MemoryManagerThreadInitialize();
    ASSERT_TRUE(GetMemoryManager().IsActive());
}

// A custom allocator that refuses every request and counts them.
class RefusingAllocator : public MemoryAllocator
{
public:
    RefusingAllocator() : MemoryAllocator("REFUSING") {}
    void* Allocate(size_t, size_t) override
    {
        ++allocateCalls;
        return nullptr;
    }
    void* Reallocate(void*, size_t, size_t) override
    {
        ++reallocateCalls;
        return nullptr;
    }
    void Deallocate(void*) override {}
    bool Contains(const void*) override { return false; }
    size_t GetPtrSize(const void*) override { return 0; }

    std::atomic<int> allocateCalls{0};
    std::atomic<int> reallocateCalls{0};
};

// Registers an allocator as a custom label for the life of the object.
class ScopedCustomLabel
{
public:
    explicit ScopedCustomLabel(MemoryAllocator& allocator)
        : m_Label(GetMemoryManager().AddCustomAllocator(&allocator))
    {
    }
    ~ScopedCustomLabel() { GetMemoryManager().RemoveCustomAllocator(m_Label); }
    ScopedCustomLabel(const ScopedCustomLabel&) = delete;
    ScopedCustomLabel& operator=(const ScopedCustomLabel&) = delete;

    MemoryLabel Label() const { return m_Label; }

private:
    MemoryLabel m_Label;
};

// All printed texts joined, for searching.
inline std::string JoinTexts(const std::vector<LogTest::PrintedText>& texts)
{
    std::string joined;
    for (const LogTest::PrintedText& text : texts)
        joined += text.text;
    return joined;
}

inline size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

inline bool IsAligned(const void* pointer, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
}
} // namespace MemoryTest
