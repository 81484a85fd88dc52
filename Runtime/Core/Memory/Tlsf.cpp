/*
 * Manages one caller-supplied region as a chain of physically adjacent blocks, each with a 16-byte
 * header, ended by a zero-sized used sentinel. Free blocks also sit in doubly linked lists indexed
 * by MappingInsert. Two bitmaps record which lists are non-empty, so FindFree finds a fitting list
 * with a few bit scans. Allocation takes a free block, marks it used and trims its tail back into
 * the lists; Free merges with free neighbours first, so no two free blocks ever touch. A block's
 * free bit lives on the block and its previous-free bit on its successor, and MarkFree and
 * MarkUsed keep both in step.
 */
#include "Core/Memory/Tlsf.h"
#include "Core/Memory/SystemMemory.h"
#include <cstddef>
#include <new>

struct Tlsf::Block
{
    // Valid only while the previous physical block is free.
    Block* prevPhysical;
    // Payload size (a multiple of 16) with kFreeBit and kPrevFreeBit in the low bits.
    size_t sizeAndFlags;
#if UINTPTR_MAX == 0xFFFFFFFFu
    // Keeps the header at 16 bytes with 32-bit pointers, which the static_assert below checks.
    uint32_t padding[2];
#endif
    // The payload starts here; the links are only valid while the block is free.
    Block* nextFree;
    Block* prevFree;
};

namespace
{
using Block = Tlsf::Block;

static_assert(offsetof(Block, nextFree) == Tlsf::kBlockHeaderSize);

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
// Sizes are multiples of 16, leaving the low four bits for flags.
constexpr size_t kFlagMask = 15;
// A block split off another needs its header and a minimal payload.
constexpr size_t kMinSplitSize = Tlsf::kBlockHeaderSize + Tlsf::kMinBlockSize;

size_t SizeOf(const Block* block)
{
    return block->sizeAndFlags & ~kFlagMask;
}

void SetSize(Block* block, size_t size)
{
    block->sizeAndFlags = size | (block->sizeAndFlags & kFlagMask);
}

bool IsFree(const Block* block)
{
    return (block->sizeAndFlags & kFreeBit) != 0;
}

bool IsPrevFree(const Block* block)
{
    return (block->sizeAndFlags & kPrevFreeBit) != 0;
}

char* PayloadOf(const Block* block)
{
    return reinterpret_cast<char*>(const_cast<Block*>(block)) + Tlsf::kBlockHeaderSize;
}

Block* BlockOf(const void* payload)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(payload)) -
                                    Tlsf::kBlockHeaderSize);
}

Block* NextOf(const Block* block)
{
    return reinterpret_cast<Block*>(PayloadOf(block) + SizeOf(block));
}

// Writes the successor's prevPhysical and previous-free bit; the sentinel means every real block
// has a successor.
void MarkFree(Block* block)
{
    block->sizeAndFlags |= kFreeBit;
    Block* next = NextOf(block);
    next->prevPhysical = block;
    next->sizeAndFlags |= kPrevFreeBit;
}

void MarkUsed(Block* block)
{
    block->sizeAndFlags &= ~kFreeBit;
    NextOf(block)->sizeAndFlags &= ~kPrevFreeBit;
}

// Undefined for 0; callers pass only values of at least kSmallBlockSize.
unsigned HighestBit(uint64_t value)
{
    return unsigned(63 - __builtin_clzll(static_cast<unsigned long long>(value)));
}

unsigned LowestBit(uint32_t value)
{
    return unsigned(__builtin_ctz(value));
}

// The list a free block of this size belongs to.
void MappingInsert(uint64_t size, unsigned& firstLevel, unsigned& secondLevel)
{
    // Below 512 the classes are exact 16-byte steps: fl 0, sl = size / 16. Above it, size 1000 has
    // highest bit 9, sl = (1000 >> 4) ^ 32 = 30, fl = 1: the list for 992 to 1007.
    if (size < Tlsf::kSmallBlockSize)
    {
        firstLevel = 0;
        secondLevel = unsigned(size >> Tlsf::kAlignLog2);
        return;
    }
    unsigned highest = HighestBit(size);
    secondLevel = unsigned(size >> (highest - Tlsf::kSecondLevelLog2)) ^ Tlsf::kSecondLevelCount;
    firstLevel = highest - (Tlsf::kFirstLevelShift - 1);
}

// The first list whose every block holds size bytes; false when no list does.
bool MappingSearch(uint64_t size, unsigned& firstLevel, unsigned& secondLevel)
{
    // Rounding up to the next step makes every block in the list big enough: 1000 becomes 1015,
    // list 31 (1008 to 1023), not list 30, which may hold 992.
    if (size >= Tlsf::kSmallBlockSize)
        size += (uint64_t(1) << (HighestBit(size) - Tlsf::kSecondLevelLog2)) - 1;
    MappingInsert(size, firstLevel, secondLevel);
    // Fails once the rounded size reaches 2^32, past the last first-level class.
    return firstLevel < Tlsf::kFirstLevelCount;
}

size_t AdjustRequest(size_t size)
{
    // 0 and 16 both give 16, 20 gives 32.
    size_t adjusted = AlignUpSize(size, size_t(1) << Tlsf::kAlignLog2);
    return adjusted < Tlsf::kMinBlockSize ? Tlsf::kMinBlockSize : adjusted;
}
} // namespace

size_t Tlsf::ControlBytes()
{
    return AlignUpSize(sizeof(Tlsf), kSystemAlignment);
}

Tlsf* Tlsf::Create(void* memory, size_t bytes)
{
    uintptr_t start = AlignUpAddress(reinterpret_cast<uintptr_t>(memory), kSystemAlignment);
    uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~uintptr_t(kSystemAlignment - 1);
    size_t overhead = ControlBytes() + kBlockHeaderSize + kMinBlockSize + kBlockHeaderSize;
    if (end < start || end - start < overhead)
        return nullptr;

    Tlsf* tlsf = new (reinterpret_cast<void*>(start)) Tlsf();
    Block* first = reinterpret_cast<Block*>(start + ControlBytes());
    size_t payload = end - reinterpret_cast<uintptr_t>(first) - 2 * kBlockHeaderSize;
    // Capping keeps block sizes inside the 32-bit range the mapping covers; bytes past the
    // sentinel stay unused.
    if (payload > kMaxBlockSize)
        payload = kMaxBlockSize;
    first->prevPhysical = nullptr;
    first->sizeAndFlags = payload;
    Block* sentinel = NextOf(first);
    sentinel->prevPhysical = nullptr;
    sentinel->sizeAndFlags = 0;
    // The first block never gets the previous-free bit, so Free never merges in front of it.
    MarkFree(first);
    tlsf->InsertFree(first);
    tlsf->m_FirstBlock = first;
    tlsf->m_RegionEnd = reinterpret_cast<const char*>(sentinel) + kBlockHeaderSize;
    return tlsf;
}

void Tlsf::InsertFree(Block* block)
{
    unsigned fl, sl;
    MappingInsert(SizeOf(block), fl, sl);
    Block* head = m_FreeLists[fl][sl];
    block->nextFree = head;
    block->prevFree = nullptr;
    if (head)
        head->prevFree = block;
    m_FreeLists[fl][sl] = block;
    m_FirstLevelMap |= 1u << fl;
    m_SecondLevelMap[fl] |= 1u << sl;
}

void Tlsf::RemoveFree(Block* block)
{
    unsigned fl, sl;
    // The list comes from the block's current size, so a block must be removed before its size
    // changes.
    MappingInsert(SizeOf(block), fl, sl);
    Block* next = block->nextFree;
    Block* prev = block->prevFree;
    if (next)
        next->prevFree = prev;
    if (prev)
    {
        prev->nextFree = next;
        return;
    }
    m_FreeLists[fl][sl] = next;
    // The second-level bit is cleared only when the list empties, and the first-level bit only
    // when its whole row is empty.
    if (next == nullptr)
    {
        m_SecondLevelMap[fl] &= ~(1u << sl);
        if (m_SecondLevelMap[fl] == 0)
            m_FirstLevelMap &= ~(1u << fl);
    }
}

Tlsf::Block* Tlsf::FindFree(size_t size)
{
    unsigned fl, sl;
    if (size > kMaxBlockSize || !MappingSearch(size, fl, sl))
        return nullptr;
    // Keep lists at or above sl in this row; if none, any list in the lowest non-empty higher row
    // fits. The guard keeps the shift count below 32.
    uint32_t secondMap = m_SecondLevelMap[fl] & (~0u << sl);
    if (secondMap == 0)
    {
        uint32_t firstMap = fl + 1 < 32 ? m_FirstLevelMap & (~0u << (fl + 1)) : 0;
        if (firstMap == 0)
            return nullptr;
        fl = LowestBit(firstMap);
        secondMap = m_SecondLevelMap[fl];
    }
    sl = LowestBit(secondMap);
    return m_FreeLists[fl][sl];
}

Tlsf::Block* Tlsf::MergeWithNextIfFree(Block* block)
{
    Block* next = NextOf(block);
    if (IsFree(next))
    {
        RemoveFree(next);
        // The neighbour's header joins the payload; the successor's flags and prevPhysical are
        // left to the caller's MarkFree or MarkUsed.
        SetSize(block, SizeOf(block) + kBlockHeaderSize + SizeOf(next));
    }
    return block;
}

void Tlsf::TrimUsed(Block* block, size_t size)
{
    size_t current = SizeOf(block);
    // Splits only if the tail holds a header and a minimal payload: 256 trimmed to 48 leaves a
    // free 192, while 64 stays whole since 64 < 48 + 32.
    if (current < size + kMinSplitSize)
        return;
    Block* rest = reinterpret_cast<Block*>(PayloadOf(block) + size);
    rest->sizeAndFlags = current - size - kBlockHeaderSize;
    SetSize(block, size);
    // Merging before MarkFree makes MarkFree update the block after the merged neighbour; rest's
    // own flags start clear because its predecessor is used.
    MergeWithNextIfFree(rest);
    MarkFree(rest);
    InsertFree(rest);
}

void* Tlsf::Allocate(size_t size)
{
    if (size > kMaxBlockSize)
        return nullptr;
    size_t adjusted = AdjustRequest(size);
    Block* block = FindFree(adjusted);
    if (block == nullptr)
        return nullptr;
    RemoveFree(block);
    MarkUsed(block);
    TrimUsed(block, adjusted);
    return PayloadOf(block);
}

void* Tlsf::AllocateAligned(size_t size, size_t alignment)
{
    if (alignment <= (size_t(1) << kAlignLog2))
        return Allocate(size);
    if (!IsPowerOfTwo(alignment) || size > kMaxBlockSize || alignment > kMaxBlockSize)
        return nullptr;
    size_t adjusted = AdjustRequest(size);
    // Keeps adjusted + alignment + kMinSplitSize within kMaxBlockSize without wrapping.
    if (adjusted > kMaxBlockSize - kMinSplitSize || alignment > kMaxBlockSize - kMinSplitSize - adjusted)
        return nullptr;
    // Room to cut a free block off the front when the payload is not aligned yet.
    size_t search = adjusted + alignment + kMinSplitSize;
    Block* block = FindFree(search);
    if (block == nullptr)
        return nullptr;
    RemoveFree(block);

    uintptr_t payload = reinterpret_cast<uintptr_t>(PayloadOf(block));
    uintptr_t aligned = AlignUpAddress(payload, alignment);
    // A gap too small for a free block is widened: payload 0x1030 with alignment 64 would leave 16
    // bytes, so the payload moves to 0x1080.
    if (aligned != payload && aligned - payload < kMinSplitSize)
        aligned = AlignUpAddress(payload + kMinSplitSize, alignment);
    size_t gap = aligned - payload;
    if (gap != 0)
    {
        size_t total = SizeOf(block);
        Block* alignedBlock = reinterpret_cast<Block*>(aligned - kBlockHeaderSize);
        alignedBlock->sizeAndFlags = total - gap;
        // The front part becomes a free block; its predecessor cannot be free since the original
        // block was, so no merge is needed.
        SetSize(block, gap - kBlockHeaderSize);
        MarkFree(block);
        InsertFree(block);
        block = alignedBlock;
    }
    // Clears the previous-free bit the successor kept from the original free block.
    MarkUsed(block);
    TrimUsed(block, adjusted);
    return PayloadOf(block);
}

void Tlsf::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    Block* block = BlockOf(pointer);
    // prevPhysical is only valid while this bit is set; the neighbour leaves its list before its
    // size grows.
    if (IsPrevFree(block))
    {
        Block* prev = block->prevPhysical;
        RemoveFree(prev);
        SetSize(prev, SizeOf(prev) + kBlockHeaderSize + SizeOf(block));
        block = prev;
    }
    MergeWithNextIfFree(block);
    MarkFree(block);
    InsertFree(block);
}

bool Tlsf::ResizeInPlace(void* pointer, size_t size)
{
    if (size > kMaxBlockSize)
        return false;
    Block* block = BlockOf(pointer);
    size_t adjusted = AdjustRequest(size);
    size_t current = SizeOf(block);
    if (adjusted <= current)
    {
        TrimUsed(block, adjusted);
        return true;
    }
    Block* next = NextOf(block);
    if (!IsFree(next) || current + kBlockHeaderSize + SizeOf(next) < adjusted)
        return false;
    RemoveFree(next);
    SetSize(block, current + kBlockHeaderSize + SizeOf(next));
    // After absorbing the neighbour, the new successor still carries the previous-free bit,
    // cleared here before the excess is trimmed.
    MarkUsed(block);
    TrimUsed(block, adjusted);
    return true;
}

size_t Tlsf::BlockSize(const void* pointer)
{
    // Can exceed the request because of rounding and tails too small to split.
    return SizeOf(BlockOf(pointer));
}

bool Tlsf::Check() const
{
    const char* regionStart = reinterpret_cast<const char*>(m_FirstBlock);
    auto inRegion = [&](const Block* block)
    {
        const char* at = reinterpret_cast<const char*>(block);
        return at >= regionStart && at + kBlockHeaderSize <= m_RegionEnd &&
               (reinterpret_cast<uintptr_t>(block) & (kSystemAlignment - 1)) == 0;
    };

    // The physical chain: flags agree with the neighbours, no two free blocks touch, the sentinel closes it.
    size_t freeInChain = 0;
    const Block* previous = nullptr;
    bool previousFree = false;
    for (const Block* block = m_FirstBlock;; block = NextOf(block))
    {
        if (!inRegion(block) || IsPrevFree(block) != previousFree)
            return false;
        if (previousFree && block->prevPhysical != previous)
            return false;
        size_t size = SizeOf(block);
        if (size == 0)
        {
            if (IsFree(block) || reinterpret_cast<const char*>(block) + kBlockHeaderSize != m_RegionEnd)
                return false;
            break;
        }
        if (size < kMinBlockSize ||
            reinterpret_cast<const char*>(NextOf(block)) + kBlockHeaderSize > m_RegionEnd)
            return false;
        if (IsFree(block))
        {
            if (previousFree)
                return false;
            ++freeInChain;
        }
        previousFree = IsFree(block);
        previous = block;
    }

    // The free lists: every entry is a free block of the list's class, the links agree and the bitmaps
    // say exactly which lists are non-empty.
    size_t freeInLists = 0;
    for (unsigned fl = 0; fl < kFirstLevelCount; ++fl)
    {
        bool firstBit = (m_FirstLevelMap & (1u << fl)) != 0;
        if (firstBit != (m_SecondLevelMap[fl] != 0))
            return false;
        for (unsigned sl = 0; sl < kSecondLevelCount; ++sl)
        {
            const Block* head = m_FreeLists[fl][sl];
            bool secondBit = (m_SecondLevelMap[fl] & (1u << sl)) != 0;
            if (secondBit != (head != nullptr))
                return false;
            const Block* prev = nullptr;
            for (const Block* block = head; block != nullptr; block = block->nextFree)
            {
                if (!inRegion(block) || !IsFree(block) || block->prevFree != prev)
                    return false;
                unsigned blockFl, blockSl;
                MappingInsert(SizeOf(block), blockFl, blockSl);
                if (blockFl != fl || blockSl != sl)
                    return false;
                // Bounding by freeInChain stops a cyclic list from looping forever.
                if (++freeInLists > freeInChain)
                    return false;
                prev = block;
            }
        }
    }
    return freeInLists == freeInChain;
}

void Tlsf::Walk(WalkVisitor visitor, void* user) const
{
    // Stops at the zero-sized sentinel, which is not reported.
    for (const Block* block = m_FirstBlock; SizeOf(block) != 0; block = NextOf(block))
        visitor(PayloadOf(block), SizeOf(block), !IsFree(block), user);
}
