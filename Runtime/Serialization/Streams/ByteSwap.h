#pragma once
// Byte reversal of the values of a stream written in the other byte order.
#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t SwapBytes16(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t SwapBytes32(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t SwapBytes64(uint64_t v)
{
    return __builtin_bswap64(v);
}

// Reverses the bytes of any value of 1, 2, 4 or 8 bytes in place.
template <class T> inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        std::memcpy(&v, &value, 2);
        v = SwapBytes16(v);
        std::memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        v = SwapBytes32(v);
        std::memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        std::memcpy(&v, &value, 8);
        v = SwapBytes64(v);
        std::memcpy(&value, &v, 8);
    }
}
