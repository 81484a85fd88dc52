#pragma once
// Temporaries shared by threads (job temporaries): blocks of blockSize bytes filled front to back with one
// atomic add per request and recycled as soon as their last allocation is freed. Requests that do not fit
// in a block, or arrive while every block is in use, go to the TempOverflow label.
//
// Each allocation has a 12-byte header before the returned pointer p: at p - 12 the requested size; at
// p - 8 the block index (bits 0-7), the overflow flag (bit 8) and p - start of the reserved space (bits
// 9-31); at p - 4 the frame index (top 4 bits) and a marker (low 28 bits), 0x0D06F00D while live, 0x0DCDCDCD
// after.
#include "Core/Memory/MemoryAllocator.h"
#include "Core/Threads/Mutex.h"
#include <atomic>

class ThreadsafeLinearAllocator : public MemoryAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) override;
    size_t GetPtrSize(const void* pointer) override;

    // The bytes up to the fill mark of every block that holds a live allocation.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    // Live allocations in the blocks plus those served by the overflow label.
    size_t GetNumberOfAllocations() const override;
    void FrameMaintenance(bool cleanup) override;

    size_t GetBlockSize() const { return m_BlockSize; }
    int GetBlockCount() const { return m_NumBlocks.load(std::memory_order_acquire); }
    int GetCurrentBlock() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    uint32_t GetFrameIndex() const { return m_FrameIndex.load(std::memory_order_relaxed); }

    static constexpr size_t kHeaderSize = 12;
    static constexpr uint32_t kLiveMarker = 0x0D06F00D;
    static constexpr uint32_t kFreedMarker = 0x0DCDCDCD;
    static constexpr int kMaxBlockIndexCount = 256;

private:
    // The fill mark and the live count of a block share one word, so that a request is one atomic add:
    // the low 40 bits hold usedOffset, the high 24 bits liveCount.
    struct Block
    {
        char* memory;
        std::atomic<uint64_t> state;
    };
    static constexpr unsigned kLiveShift = 40;
    static constexpr uint64_t kOffsetMask = (uint64_t(1) << kLiveShift) - 1;
    static constexpr uint64_t kOneLive = uint64_t(1) << kLiveShift;

    // Under m_Mutex: makes an idle block (or a new one) current; false when there is none.
    bool MakeBlockCurrent();

    size_t m_BlockSize;
    int m_MaxBlocks;
    Block* m_Blocks = nullptr;
    std::atomic<int> m_NumBlocks{0};
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_OverflowCount{0};
    std::atomic<uint32_t> m_FrameIndex{0};
    mutable std::atomic<size_t> m_PeakSeen{0};
    Mutex m_Mutex;
};
