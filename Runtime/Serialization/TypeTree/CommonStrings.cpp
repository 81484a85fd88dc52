/*
 * Keeps the common strings as one array of NUL-terminated entries taken from an include file, and
 * maps text to an entry's offset. The hash table over entry offsets is built on the first lookup
 * that misses the direct pointer test. It is a function-local static, so C++ builds it once even
 * with concurrent callers.
 */
#include "Serialization/TypeTree/CommonStrings.h"
#include <cstring>

namespace
{
const char kCommonStrings[] =
#include "Serialization/TypeTree/CommonStrings.inc"
    ;
// sizeof counts the literal's closing NUL, hence the + 1.
static_assert(sizeof(kCommonStrings) == kCommonStringBufferSize + 1, "common string buffer has a fixed size");

uint32_t ElfHash(const char* s)
{
    uint32_t h = 0;
    while (*s)
    {
        // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below 2^28.
        h = (h << 4) + uint8_t(*s++);
        uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// 19 buckets of offsets chained through a next array; built once, read-only afterwards.
struct CommonStringTable
{
    static constexpr int kBuckets = 19;
    static constexpr int kMaxEntries = 128;
    int32_t head[kBuckets];
    int32_t offsets[kMaxEntries];
    int32_t next[kMaxEntries];
    int count = 0;

    CommonStringTable()
    {
        for (int32_t& h : head)
            h = -1;
        for (uint32_t offset = 0; offset < kCommonStringBufferSize;)
        {
            const char* s = kCommonStrings + offset;
            uint32_t bucket = ElfHash(s) % kBuckets;
            offsets[count] = int32_t(offset);
            next[count] = head[bucket];
            head[bucket] = count;
            ++count;
            offset += uint32_t(strlen(s)) + 1;
        }
    }
};

const CommonStringTable& Table()
{
    static const CommonStringTable table;
    return table;
}
} // namespace

const char* GetCommonStringBuffer()
{
    return kCommonStrings;
}

int32_t FindCommonStringOffset(const char* text)
{
    if (text >= kCommonStrings && text < kCommonStrings + kCommonStringBufferSize)
    {
        uint32_t offset = uint32_t(text - kCommonStrings);
        // Only the start of an entry is accepted, meaning the first byte or a byte right after a
        // NUL. A pointer into the middle of an entry falls through to the hashed search.
        if (offset == 0 || kCommonStrings[offset - 1] == '\0')
            return int32_t(offset);
    }
    const CommonStringTable& table = Table();
    for (int32_t i = table.head[ElfHash(text) % CommonStringTable::kBuckets]; i >= 0; i = table.next[i])
        if (strcmp(kCommonStrings + table.offsets[i], text) == 0)
            return table.offsets[i];
    return -1;
}
