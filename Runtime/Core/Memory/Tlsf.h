#pragma once
// Two-Level Segregated Fit pool over one memory region (Masmano, Ripoll, Crespo, Real: "TLSF: a new dynamic
// memory allocator for real-time systems", 2004): free blocks are kept in lists by size class; a first-level
// bitmap picks the power of two and a second-level bitmap one of 32 linear steps inside it, so allocation
// and release take constant time. Neighbouring free blocks are always merged.
//
// The control structure sits at the start of the region; the rest is one free block closed by a zero-sized
// sentinel. Every block has a 16-byte header (the previous physical block when that one is free, then the
// size with two flag bits); payloads are 16-byte aligned and their sizes multiples of 16. Not thread-safe.
#include <cstddef>
#include <cstdint>

class Tlsf
{
public:
    // Puts a pool over [memory, memory + bytes); null when the region cannot hold the control structure
    // and one minimal block.
    static Tlsf* Create(void* memory, size_t bytes);

    void* Allocate(size_t size);
    void* AllocateAligned(size_t size, size_t alignment);
    void Free(void* pointer);
    // Grows or shrinks a block without moving it; false when the neighbour cannot give the room.
    bool ResizeInPlace(void* pointer, size_t size);
    // The usable size of a live block.
    static size_t BlockSize(const void* pointer);

    // Checks the physical chain and the free lists against each other; true when consistent.
    bool Check() const;
    // Calls visitor for every block of the pool in address order.
    using WalkVisitor = void (*)(void* pointer, size_t size, bool used, void* user);
    void Walk(WalkVisitor visitor, void* user) const;

    // Bytes taken by the control structure at the start of the region.
    static size_t ControlBytes();
    // The largest request one pool can ever satisfy.
    static constexpr size_t kMaxBlockSize = size_t(0xFFFFFFF0u);
    static constexpr size_t kBlockHeaderSize = 16;
    static constexpr size_t kMinBlockSize = 16;

    static constexpr unsigned kAlignLog2 = 4;
    static constexpr unsigned kSecondLevelLog2 = 5;
    static constexpr unsigned kSecondLevelCount = 1u << kSecondLevelLog2;
    static constexpr unsigned kFirstLevelShift = kSecondLevelLog2 + kAlignLog2;
    static constexpr size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;
    static constexpr unsigned kFirstLevelMaxLog2 = 32;
    static constexpr unsigned kFirstLevelCount = kFirstLevelMaxLog2 - kFirstLevelShift + 1;

    struct Block;

private:
    Tlsf() = default;

    void InsertFree(Block* block);
    void RemoveFree(Block* block);
    Block* FindFree(size_t size);
    // Cuts the tail of a used block beyond size off into a free block, merging it with a free successor.
    void TrimUsed(Block* block, size_t size);
    Block* MergeWithNextIfFree(Block* block);

    uint32_t m_FirstLevelMap = 0;
    uint32_t m_SecondLevelMap[kFirstLevelCount] = {};
    Block* m_FreeLists[kFirstLevelCount][kSecondLevelCount] = {};
    Block* m_FirstBlock = nullptr;
    const char* m_RegionEnd = nullptr;
};
