/*
 * Records a set of 16-byte addresses in a sparse radix tree of zeroed system-allocated tables:
 * each inner level is indexed by a slice of the address, and the last inner level points to leaf
 * tables of 16 32-bit words. Every table carries one trailing count word, so Clear can free a
 * table as soon as nothing below it is recorded. Set first builds the whole path without counting,
 * and only then sets the bit and raises the counts. Clear lowers the counts and frees emptied
 * tables bottom-up, Test only reads, and Release frees everything regardless of the counts.
 */
#include "Core/Memory/AddressBitmap.h"
#include "Core/Memory/SystemMemory.h"
#include <iterator>

namespace
{
struct Level
{
    unsigned shift;
    unsigned bits;
};

#if UINTPTR_MAX > 0xFFFFFFFFu
// Each entry gives the lowest address bit of a level's index and how many bits it takes. With
// 8+8+7+7+5 bits the five levels index bits 47-13, each shift being the previous one minus its
// width.
constexpr Level kLevels[] = {{40, 8}, {32, 8}, {25, 7}, {18, 7}, {13, 5}};
constexpr unsigned kCoveredAddressBits = 48;
#else
constexpr Level kLevels[] = {{25, 7}, {18, 7}, {13, 5}};
constexpr unsigned kCoveredAddressBits = 32;
#endif
constexpr int kInnerLevels = int(std::size(kLevels));

// Bits 12-9 pick one of the 16 leaf words and bits 8-4 the bit in it, so one leaf covers 8 KiB at
// 16-byte granularity and bits 3-0 are ignored. Example: 0x1230 is word 9, bit 3.
constexpr unsigned kLeafWordShift = 9;
constexpr unsigned kLeafWords = 16;
constexpr unsigned kLeafBitShift = 4;

size_t EntryCount(int level)
{
    return size_t(1) << kLevels[level].bits;
}

size_t EntryIndex(uintptr_t address, int level)
{
    return (address >> kLevels[level].shift) & (EntryCount(level) - 1);
}

// The count word sits just past the entries, at index EntryCount(level), which is why inner tables
// get one extra word and why ReleaseTable never follows it as a pointer.
uintptr_t& InnerCount(uintptr_t* table, int level)
{
    return table[EntryCount(level)];
}

unsigned LeafWord(uintptr_t address)
{
    return unsigned(address >> kLeafWordShift) & (kLeafWords - 1);
}

uint32_t LeafBit(uintptr_t address)
{
    return uint32_t(1) << ((address >> kLeafBitShift) & 31);
}

// On 32-bit builds every address fits the 32 covered bits, so the check folds to true; on 64-bit
// builds an address with any bit at 48 or above is refused.
bool IsCovered(uintptr_t address)
{
    if constexpr (kCoveredAddressBits >= sizeof(uintptr_t) * 8)
        return true;
    else
        return (address >> kCoveredAddressBits) == 0;
}
} // namespace

// One word per entry plus the count word: 257 x 8 = 2056 bytes for a 256-entry table with 8-byte
// words.
size_t AddressBitmap::InnerTableBytes(int level)
{
    return (EntryCount(level) + 1) * sizeof(uintptr_t);
}

// Sixteen bitmap words plus the count word: 68 bytes.
size_t AddressBitmap::LeafTableBytes()
{
    return (kLeafWords + 1) * sizeof(uint32_t);
}

int AddressBitmap::InnerLevelCount()
{
    return kInnerLevels;
}

AddressBitmap::~AddressBitmap()
{
    Release();
}

bool AddressBitmap::Set(uintptr_t address, size_t& newTableBytes)
{
    newTableBytes = 0;
    if (!IsCovered(address))
        return false;

    // First make sure every table on the path exists, counting nothing yet, so that a failure can drop the
    // empty tables it created and leave the bitmap as it was.
    uintptr_t* path[kInnerLevels];
    uint32_t* leaf = nullptr;
    bool failed = false;
    // The root is created lazily and, like every table, zeroed, so empty entries read as null and
    // counts start at 0.
    if (m_Root == nullptr)
    {
        m_Root = static_cast<uintptr_t*>(SystemAllocateZeroed(InnerTableBytes(0)));
        if (m_Root == nullptr)
            return false;
        newTableBytes += InnerTableBytes(0);
    }
    uintptr_t* table = m_Root;
    for (int level = 0; level < kInnerLevels; ++level)
    {
        path[level] = table;
        uintptr_t& entry = table[EntryIndex(address, level)];
        // Every level but the last points to an inner table of the next level; the last one points
        // to a leaf.
        if (level + 1 < kInnerLevels)
        {
            if (entry == 0)
            {
                void* child = SystemAllocateZeroed(InnerTableBytes(level + 1));
                if (child == nullptr)
                {
                    failed = true;
                    break;
                }
                entry = reinterpret_cast<uintptr_t>(child);
                newTableBytes += InnerTableBytes(level + 1);
            }
            table = reinterpret_cast<uintptr_t*>(entry);
        }
        else
        {
            if (entry == 0)
            {
                void* child = SystemAllocateZeroed(LeafTableBytes());
                if (child == nullptr)
                {
                    failed = true;
                    break;
                }
                entry = reinterpret_cast<uintptr_t>(child);
                newTableBytes += LeafTableBytes();
            }
            leaf = reinterpret_cast<uint32_t*>(entry);
        }
    }

    if (failed)
    {
        // Tables that existed before have a non-zero count; the new ones are empty and go away again.
        Clear(address);
        // Reset because the tables counted into it have just been freed again by Clear.
        newTableBytes = 0;
        return false;
    }

    // Counts rise on every successful call, whether or not the bit was already set, and on every
    // table along the path, so a parent's count is never below its child's.
    leaf[LeafWord(address)] |= LeafBit(address);
    leaf[kLeafWords] += 1;
    for (int level = 0; level < kInnerLevels; ++level)
        InnerCount(path[level], level) += 1;
    return true;
}

size_t AddressBitmap::Clear(uintptr_t address)
{
    if (!IsCovered(address) || m_Root == nullptr)
        return 0;

    // Walk as far as the tables exist (Set's failure path calls this for a partially built path).
    uintptr_t* path[kInnerLevels];
    uintptr_t* entries[kInnerLevels];
    int depth = 0;
    uint32_t* leaf = nullptr;
    uintptr_t* table = m_Root;
    // The walk stops at the first missing table; depth is then the number of inner tables reached,
    // and leaf stays null.
    for (int level = 0; level < kInnerLevels && table != nullptr; ++level)
    {
        path[level] = table;
        entries[level] = &table[EntryIndex(address, level)];
        depth = level + 1;
        if (level + 1 < kInnerLevels)
            table = reinterpret_cast<uintptr_t*>(*entries[level]);
        else
            leaf = reinterpret_cast<uint32_t*>(*entries[level]);
    }

    // Counts drop only when the bit was actually set, so clearing an unrecorded address changes no
    // count and frees only tables that are already empty.
    if (leaf != nullptr && (leaf[LeafWord(address)] & LeafBit(address)) != 0)
    {
        leaf[LeafWord(address)] &= ~LeafBit(address);
        leaf[kLeafWords] -= 1;
        for (int level = 0; level < kInnerLevels; ++level)
            InnerCount(path[level], level) -= 1;
    }

    // Drop the tables that became empty, bottom-up; a parent counts at least as much as its child.
    size_t freedBytes = 0;
    if (leaf != nullptr)
    {
        // A non-empty leaf means every ancestor is non-empty too, so nothing can be freed.
        if (leaf[kLeafWords] != 0)
            return 0;
        SystemFree(leaf);
        *entries[kInnerLevels - 1] = 0;
        freedBytes += LeafTableBytes();
    }
    // Frees upward from the deepest table reached until one still counts something; freeing the
    // root also resets m_Root, so the next Set rebuilds it.
    for (int level = depth - 1; level >= 0; --level)
    {
        if (InnerCount(path[level], level) != 0)
            break;
        SystemFree(path[level]);
        freedBytes += InnerTableBytes(level);
        if (level == 0)
            m_Root = nullptr;
        else
            *entries[level - 1] = 0;
    }
    return freedBytes;
}

bool AddressBitmap::Test(uintptr_t address) const
{
    if (!IsCovered(address))
        return false;
    // Any missing table on the path means the address is not recorded.
    const uintptr_t* table = m_Root;
    for (int level = 0; level < kInnerLevels; ++level)
    {
        if (table == nullptr)
            return false;
        uintptr_t entry = table[EntryIndex(address, level)];
        if (level + 1 < kInnerLevels)
        {
            table = reinterpret_cast<const uintptr_t*>(entry);
        }
        else
        {
            const uint32_t* leaf = reinterpret_cast<const uint32_t*>(entry);
            return leaf != nullptr && (leaf[LeafWord(address)] & LeafBit(address)) != 0;
        }
    }
    return false;
}

namespace
{
// Frees each child before the table itself. It visits only the EntryCount(level) pointer entries,
// so the trailing count word is never followed, and it ignores the counts.
void ReleaseTable(uintptr_t* table, int level)
{
    if (table == nullptr)
        return;
    for (size_t i = 0; i < EntryCount(level); ++i)
    {
        if (table[i] == 0)
            continue;
        if (level + 1 < kInnerLevels)
            ReleaseTable(reinterpret_cast<uintptr_t*>(table[i]), level + 1);
        else
            SystemFree(reinterpret_cast<void*>(table[i]));
    }
    SystemFree(table);
}
} // namespace

void AddressBitmap::Release()
{
    ReleaseTable(m_Root, 0);
    // Reset so that later Set calls and the destructor's Release never reach freed tables.
    m_Root = nullptr;
}
