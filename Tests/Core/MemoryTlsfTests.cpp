/*
 * Tests the Tlsf pool allocator working inside regions obtained from SystemAllocate. Each test
 * creates a pool with Tlsf::Create, drives Allocate, AllocateAligned, ResizeInPlace and Free, and
 * checks the pool with Check and with Walk. Walk reports each block's size and used flag to a
 * callback that builds a WalkSummary. The last test runs tens of thousands of random operations
 * against a shadow map of live blocks, filling each block with its own byte so that overlaps and
 * lost contents show up.
 */
#include "Core/Memory/SystemMemory.h"
#include "Core/Memory/Tlsf.h"
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace
{
// A region from the system, released at the end of the test.
class Region
{
public:
    // Owns memory from SystemAllocate and returns it with SystemFree; copying is deleted so the
    // memory is released exactly once.
    explicit Region(size_t size) : m_Memory(SystemAllocate(size)), m_Size(size) {}
    ~Region() { SystemFree(m_Memory); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    char* Begin() const { return static_cast<char*>(m_Memory); }
    char* End() const { return Begin() + m_Size; }
    size_t Size() const { return m_Size; }

private:
    void* m_Memory;
    size_t m_Size;
};

// Counts from one walk: every block, the used ones, the total free bytes and the largest free
// block.
struct WalkSummary
{
    size_t blocks = 0;
    size_t usedBlocks = 0;
    size_t freeBytes = 0;
    size_t largestFree = 0;
};

// Walk takes a plain function and a user pointer, so a captureless lambda recovers the summary
// from that pointer.
WalkSummary Summarize(const Tlsf& tlsf)
{
    WalkSummary summary;
    tlsf.Walk(
        [](void*, size_t size, bool used, void* user)
        {
            WalkSummary& s = *static_cast<WalkSummary*>(user);
            ++s.blocks;
            if (used)
            {
                ++s.usedBlocks;
            }
            else
            {
                s.freeBytes += size;
                if (size > s.largestFree)
                    s.largestFree = size;
            }
        },
        &summary);
    return summary;
}

// What the test believes about one live block.
struct ShadowBlock
{
    // The size the test wrote and the byte it filled the block with.
    size_t size;
    unsigned char fill;
};

// True when all size bytes equal fill; a zero size is trivially true.
bool FilledWith(const void* pointer, size_t size, unsigned char fill)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(pointer);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != fill)
            return false;
    }
    return true;
}
} // namespace

TEST(MemoryTlsf, CreateRejectsRegionsTooSmallForControlAndOneBlock)
{
    // A region of exactly the control bytes has no room for a block and is refused; 64 more bytes
    // are enough.
    Region region(Tlsf::ControlBytes() + 64);
    EXPECT_EQ(Tlsf::Create(region.Begin(), Tlsf::ControlBytes()), nullptr);
    EXPECT_NE(Tlsf::Create(region.Begin(), Tlsf::ControlBytes() + 64), nullptr);
}

TEST(MemoryTlsf, FreshPoolIsOneFreeBlockCoveringTheRegion)
{
    Region region(64 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    ASSERT_NE(tlsf, nullptr);
    EXPECT_TRUE(tlsf->Check());
    WalkSummary summary = Summarize(*tlsf);
    EXPECT_EQ(summary.blocks, 1u);
    EXPECT_EQ(summary.usedBlocks, 0u);
    // One free block spans everything after the control structure except two block headers.
    EXPECT_EQ(summary.freeBytes, region.Size() - Tlsf::ControlBytes() - 2 * Tlsf::kBlockHeaderSize);
}

TEST(MemoryTlsf, SmallRequestsAreSixteenByteGranularAndAligned)
{
    Region region(64 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    void* zero = tlsf->Allocate(0);
    void* one = tlsf->Allocate(1);
    void* seventeen = tlsf->Allocate(17);
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(seventeen, nullptr);
    // Zero and one round up to the 16-byte minimum, and 17 rounds up to 32.
    EXPECT_EQ(Tlsf::BlockSize(zero), 16u);
    EXPECT_EQ(Tlsf::BlockSize(one), 16u);
    EXPECT_EQ(Tlsf::BlockSize(seventeen), 32u);
    for (void* p : {zero, one, seventeen})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Neighbours in address order, each after the previous one's header.
    EXPECT_EQ(static_cast<char*>(one) - static_cast<char*>(zero), 32);
    EXPECT_TRUE(tlsf->Check());
}

TEST(MemoryTlsf, FreeMergesNeighboursBackIntoOneBlock)
{
    Region region(64 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    size_t initialFree = Summarize(*tlsf).freeBytes;
    void* a = tlsf->Allocate(100);
    void* b = tlsf->Allocate(200);
    void* c = tlsf->Allocate(300);
    ASSERT_TRUE(a && b && c);
    // b's space becomes a free block between a and c.
    tlsf->Free(b);
    EXPECT_TRUE(tlsf->Check());
    EXPECT_EQ(Summarize(*tlsf).blocks, 4u); // a, free b, c, free tail
    tlsf->Free(a);                          // merges with b's space
    EXPECT_TRUE(tlsf->Check());
    tlsf->Free(c); // merges with the front and the tail
    EXPECT_TRUE(tlsf->Check());
    WalkSummary summary = Summarize(*tlsf);
    EXPECT_EQ(summary.blocks, 1u);
    // After every merge the pool is back to its first single block.
    EXPECT_EQ(summary.freeBytes, initialFree);
}

TEST(MemoryTlsf, GoodFitReusesTheFreedClassBeforeSplittingTheTail)
{
    Region region(256 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    void* a = tlsf->Allocate(4096);
    // guard keeps a's freed block from merging with the free tail, so the 4000-byte request is
    // served from a's block, at a's address.
    void* guard = tlsf->Allocate(64);
    tlsf->Free(a);
    void* b = tlsf->Allocate(4000);
    EXPECT_EQ(a, b);
    tlsf->Free(b);
    tlsf->Free(guard);
    EXPECT_TRUE(tlsf->Check());
}

TEST(MemoryTlsf, AlignedAllocationHonoursLargeAlignmentsAndKeepsTheGapFree)
{
    Region region(1024 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    std::vector<void*> blocks;
    // Alignments from 32 to 65536 are crossed with four sizes. Each block is filled to expose
    // overlaps, and Check runs after every allocation.
    for (size_t alignment : {32, 64, 128, 256, 4096, 65536})
    {
        for (size_t size : {1, 24, 100, 5000})
        {
            void* p = tlsf->AllocateAligned(size, alignment);
            ASSERT_NE(p, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            EXPECT_GE(Tlsf::BlockSize(p), size);
            memset(p, 0x5A, size);
            blocks.push_back(p);
            ASSERT_TRUE(tlsf->Check());
        }
    }
    for (void* p : blocks)
        tlsf->Free(p);
    EXPECT_TRUE(tlsf->Check());
    // Freeing everything merges the alignment gaps back as well, leaving one block.
    EXPECT_EQ(Summarize(*tlsf).blocks, 1u);
    // Alignments above 16 must be powers of two.
    EXPECT_EQ(tlsf->AllocateAligned(16, 48), nullptr);
}

TEST(MemoryTlsf, ResizeInPlaceShrinksAndGrowsIntoAFreeNeighbour)
{
    Region region(64 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    void* a = tlsf->Allocate(1000);
    ASSERT_NE(a, nullptr);
    memset(a, 0x11, 1000);
    ASSERT_TRUE(tlsf->ResizeInPlace(a, 200));
    // 200 rounds up to 208, the next multiple of 16.
    EXPECT_EQ(Tlsf::BlockSize(a), 208u);
    EXPECT_TRUE(FilledWith(a, 200, 0x11));
    EXPECT_TRUE(tlsf->Check());
    ASSERT_TRUE(tlsf->ResizeInPlace(a, 3000)); // the tail is free
    EXPECT_GE(Tlsf::BlockSize(a), 3000u);
    EXPECT_TRUE(FilledWith(a, 200, 0x11));
    EXPECT_TRUE(tlsf->Check());

    void* b = tlsf->Allocate(100); // b sits right behind a
    ASSERT_NE(b, nullptr);
    // b occupies the space a would need, so the growth fails.
    EXPECT_FALSE(tlsf->ResizeInPlace(a, 4000));
    EXPECT_TRUE(tlsf->Check());
    tlsf->Free(b);
    EXPECT_TRUE(tlsf->ResizeInPlace(a, 4000));
    tlsf->Free(a);
    EXPECT_TRUE(tlsf->Check());
    EXPECT_EQ(Summarize(*tlsf).blocks, 1u);
}

TEST(MemoryTlsf, ExhaustionReturnsNullAndEverythingComesBack)
{
    Region region(32 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    // largest is the single free block's size, so one byte more cannot be served.
    size_t largest = Summarize(*tlsf).largestFree;
    EXPECT_EQ(tlsf->Allocate(largest + 1), nullptr);
    std::vector<void*> blocks;
    // 48-byte blocks are taken until the pool runs out.
    while (void* p = tlsf->Allocate(48))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 300u);
    EXPECT_TRUE(tlsf->Check());
    // Freeing the even indices first and then the odd ones makes the second pass merge across
    // neighbours until one block of the original largest size remains.
    for (size_t i = 0; i < blocks.size(); i += 2)
        tlsf->Free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        tlsf->Free(blocks[i]);
    EXPECT_TRUE(tlsf->Check());
    WalkSummary whole = Summarize(*tlsf);
    EXPECT_EQ(whole.blocks, 1u);
    EXPECT_EQ(whole.largestFree, largest);
    // A good fit searches from the size class above the request, so the largest request a single free
    // block always serves is its size rounded down to its class.
    size_t classStep = size_t(1) << (63 - __builtin_clzll(largest) - Tlsf::kSecondLevelLog2);
    void* all = tlsf->Allocate(largest & ~(classStep - 1));
    EXPECT_NE(all, nullptr);
    tlsf->Free(all);
}

// Random allocations, frees and in-place resizes against a shadow model of the live blocks: every block
// stays aligned, inside the region, apart from every other block and keeps its contents; the pool stays
// consistent throughout and is whole again at the end.
TEST(MemoryTlsf, RandomizedStressAgainstShadowModel)
{
    Region region(1024 * 1024);
    Tlsf* tlsf = Tlsf::Create(region.Begin(), region.Size());
    ASSERT_NE(tlsf, nullptr);
    size_t initialFree = Summarize(*tlsf).freeBytes;

    // A fixed seed makes every run, and any failure, repeatable.
    std::mt19937 random(1234);
    // Ordered by address, so the neighbours of any pointer are found with upper_bound.
    std::map<char*, ShadowBlock> live;
    unsigned char nextFill = 1;
    // Mixes four ranges so that small, medium and large requests all occur, up to 65535 bytes.
    auto randomSize = [&]() -> size_t
    {
        switch (random() % 4)
        {
        case 0:
            return random() % 64;
        case 1:
            return random() % 512;
        case 2:
            return random() % 8192;
        default:
            return random() % 65536;
        }
    };
    // Checks [p, p + size) against the next live block above p and against the one at or below it.
    // The caller removes p's own entry first when p is already live.
    auto overlapsNeighbours = [&](char* p, size_t size)
    {
        auto next = live.upper_bound(p);
        if (next != live.end() && p + size > next->first)
            return true;
        if (next != live.begin())
        {
            auto prev = std::prev(next);
            if (prev->first + prev->second.size > p)
                return true;
        }
        return false;
    };

    size_t failures = 0;
    for (int step = 0; step < 60000; ++step)
    {
        // Values 0 to 4 allocate, and so does any value while nothing is live, since the other
        // branches pick a live block. Values 5 to 7 free, and 8 and 9 resize.
        unsigned op = random() % 10;
        if (op < 5 || live.empty())
        {
            size_t size = randomSize();
            // One request in four asks for a power-of-two alignment from 32 to 4096; the rest use
            // the default 16.
            size_t alignment = (random() % 4 == 0) ? (size_t(32) << (random() % 8)) : 16;
            char* p = static_cast<char*>(alignment == 16 ? tlsf->Allocate(size)
                                                         : tlsf->AllocateAligned(size, alignment));
            // Running out is expected in a 1 MiB region, so it is only counted.
            if (p == nullptr)
            {
                ++failures;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            ASSERT_GE(p, region.Begin());
            ASSERT_LE(p + size, region.End());
            ASSERT_GE(Tlsf::BlockSize(p), size);
            ASSERT_FALSE(overlapsNeighbours(p, size)) << "step " << step;
            unsigned char fill = nextFill++;
            memset(p, fill, size);
            live[p] = ShadowBlock{size, fill};
        }
        else if (op < 8)
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            // Contents are checked just before freeing, so an overlap by a later block would show
            // up here.
            ASSERT_TRUE(FilledWith(it->first, it->second.size, it->second.fill)) << "step " << step;
            tlsf->Free(it->first);
            live.erase(it);
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            char* p = it->first;
            ShadowBlock block = it->second;
            size_t newSize = randomSize();
            // On success the kept prefix must survive. The entry is erased before the overlap
            // check so that the block is not compared with itself.
            if (tlsf->ResizeInPlace(p, newSize))
            {
                ASSERT_GE(Tlsf::BlockSize(p), newSize);
                size_t kept = std::min(block.size, newSize);
                ASSERT_TRUE(FilledWith(p, kept, block.fill)) << "step " << step;
                live.erase(it);
                ASSERT_FALSE(overlapsNeighbours(p, newSize)) << "step " << step;
                memset(p, block.fill, newSize);
                live[p] = ShadowBlock{newSize, block.fill};
            }
            else
            {
                // A failed resize must be a growth, and it leaves the contents as they were.
                ASSERT_GT(newSize, block.size);
                ASSERT_TRUE(FilledWith(p, block.size, block.fill));
            }
        }
        // Check walks the whole pool, so it runs only every 500 steps.
        if (step % 500 == 0)
        {
            ASSERT_TRUE(tlsf->Check()) << "step " << step;
        }
    }
    // The region was small enough for the mix to run out now and then.
    EXPECT_GT(failures, 0u);
    // The pool's used blocks match the shadow model one for one.
    EXPECT_EQ(Summarize(*tlsf).usedBlocks, live.size());
    for (auto& [pointer, block] : live)
    {
        ASSERT_TRUE(FilledWith(pointer, block.size, block.fill));
        tlsf->Free(pointer);
    }
    EXPECT_TRUE(tlsf->Check());
    WalkSummary summary = Summarize(*tlsf);
    EXPECT_EQ(summary.blocks, 1u);
    EXPECT_EQ(summary.freeBytes, initialFree);
}
