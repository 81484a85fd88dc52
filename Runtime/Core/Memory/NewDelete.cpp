/*
 * Replaces every global operator new and delete (plain, array, nothrow and aligned) with calls to
 * the memory manager's AllocateMemory and FreeMemory under label kMemNewDelete. When a sanitizer
 * build is detected, only GlobalNewDeleteRoutedToMemoryManager is compiled, and it returns false.
 * All the new forms go through two helpers, which differ only in how they treat a size of 0. The
 * aligned forms raise their alignment to at least 16 bytes. Every delete form ignores its extra
 * size or alignment argument and ends in the same FreeMemory call.
 */
#include "Core/Memory/NewDelete.h"
#include "Core/Memory/MemoryManager.h"
#include <cstddef>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature, and GCC defines the __SANITIZE_ macros checked
// below, so either compiler sets the same switch.
#define PLORN_SANITIZER_OWNS_NEW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLORN_SANITIZER_OWNS_NEW 1
#endif

#if defined(PLORN_SANITIZER_OWNS_NEW)

// In this branch no operator is defined, so callers can ask at run time whether new and delete
// show up under kMemNewDelete.
bool GlobalNewDeleteRoutedToMemoryManager()
{
    return false;
}

#else

bool GlobalNewDeleteRoutedToMemoryManager()
{
    return true;
}

namespace
{
constexpr size_t kNewAlignment = 16;
// These names are passed to AllocateMemory so that plain and array allocations can be told apart.
constexpr const char* kNewFile = "Overloaded New";
constexpr const char* kNewArrayFile = "Overloaded New[]";

// The throwing forms ask for 4 bytes when given 0. A failed request has already produced the
// out-of-memory report; the null goes back to the caller.
inline void* NewBlock(size_t size, size_t alignment, const char* file)
{
    return AllocateMemory(size == 0 ? 4 : size, alignment, kMemNewDelete, 0, file, 0);
}

inline void* NewBlockNoThrow(size_t size, size_t alignment, const char* file)
{
    // A nothrow request of 0 bytes is passed on unchanged, without the substitution of the
    // throwing forms.
    return AllocateMemory(size, alignment, kMemNewDelete, 0, file, 0);
}

inline size_t AlignmentOf(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    // The default alignment is also the floor: a requested alignment of 8 becomes 16, and one of
    // 64 stays 64.
    return value < kNewAlignment ? kNewAlignment : value;
}

inline void DeleteBlock(void* pointer)
{
    // FreeMemory receives only the pointer and the label, so every delete form drops its size and
    // alignment arguments here; a null pointer is passed on as well.
    FreeMemory(pointer, kMemNewDelete);
}
} // namespace

void* operator new(size_t size)
{
    return NewBlock(size, kNewAlignment, kNewFile);
}

// The array forms differ from the plain ones only in the name passed along.
void* operator new[](size_t size)
{
    return NewBlock(size, kNewAlignment, kNewArrayFile);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, kNewAlignment, kNewFile);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, kNewAlignment, kNewArrayFile);
}

// For the aligned forms, AlignmentOf converts the std::align_val_t value and raises it to 16
// before the request.
void* operator new(size_t size, std::align_val_t alignment)
{
    return NewBlock(size, AlignmentOf(alignment), kNewFile);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewBlock(size, AlignmentOf(alignment), kNewArrayFile);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, AlignmentOf(alignment), kNewFile);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, AlignmentOf(alignment), kNewArrayFile);
}

void operator delete(void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, size_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

#endif
