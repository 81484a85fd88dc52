#pragma once
// {pointer, tag} pairs packed into one 64-bit word, so that a plain 64-bit compare-and-swap updates both.
//
// On 64-bit targets the pointer is stored shifted right by 4 (every node handled this way is 16-byte
// aligned) in the low 44 bits, which covers 48-bit user addresses; the tag takes the upper 20 bits and wraps
// modulo 2^20. We prefer this over a 16-byte compare-and-swap: a 64-bit std::atomic is lock-free and inline
// on every compiler, loads of it are single plain moves, and ThreadSanitizer understands it, whereas a
// 16-byte atomic needs cmpxchg16b even for loads (or libatomic calls). The price is the narrower tag: an ABA
// mistake needs exactly a multiple of 2^20 changes between one thread's read and its swap. (Job fences do not
// rely on the narrow tag: groups keep their full 32-bit tag beside the head.) On 32-bit targets the pointer
// and a 32-bit tag fill the word as they are.
#include <cstdint>

namespace TaggedPointer
{
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr unsigned kPointerShift = 4;
constexpr unsigned kPointerBits = 44;
#else
constexpr unsigned kPointerShift = 0;
constexpr unsigned kPointerBits = 32;
#endif
constexpr unsigned kTagBits = 64 - kPointerBits;
constexpr uint64_t kPointerMask = (uint64_t(1) << kPointerBits) - 1;
constexpr uint32_t kTagMask = uint32_t((uint64_t(1) << kTagBits) - 1);

inline uint64_t Pack(const void* pointer, uint32_t tag)
{
    return (uint64_t(reinterpret_cast<uintptr_t>(pointer)) >> kPointerShift) |
           (uint64_t(tag & kTagMask) << kPointerBits);
}

template <typename T> inline T* GetPointer(uint64_t word)
{
    return reinterpret_cast<T*>(uintptr_t((word & kPointerMask) << kPointerShift));
}

inline uint32_t GetTag(uint64_t word)
{
    return uint32_t(word >> kPointerBits);
}

// Tag arithmetic wraps with the width of the tag.
inline uint32_t AddToTag(uint32_t tag, uint32_t amount)
{
    return (tag + amount) & kTagMask;
}

// True when the address fits the packed form (alignment and width).
inline bool CanPack(const void* pointer)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    return (address & ((uintptr_t(1) << kPointerShift) - 1)) == 0 &&
           (uint64_t(address) >> kPointerShift) <= kPointerMask;
}
} // namespace TaggedPointer
