/*
 * Tests a ring buffer with one writer and one reader. Reservations are aligned and padded, a value
 * that doesn't fit before the end restarts at offset 0, and the writer waits until the reader has
 * given that space back. Writes reach the reader only after SubmitWrites, and space returns to the
 * writer only after SubmitReads. Further tests cover streaming data in pieces, producer and
 * consumer callbacks, a read-only view over the caller's memory, a growing mode, Reset, the static
 * sleep hooks, and the poll function a waiting reader calls. The threaded tests write on a
 * std::thread and read on the test thread.
 */
#include "Core/Threads/Thread.h"
#include "Core/Threads/ThreadedRingBuffer.h"
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(ThreadsRingBuffer, CreateSetsPositionsAndSizes)
{
    ThreadedRingBuffer ring;
    // Shared mode with 256 bytes: size and allocated size are both 256, and the buffer starts on a
    // 64-byte boundary.
    ring.Create(ThreadedRingBuffer::kModeShared, 256);
    EXPECT_EQ(ring.GetSize(), 256u);
    EXPECT_EQ(ring.GetAllocatedSize(), 256u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.GetBuffer()) % 64, 0u);
    EXPECT_FALSE(ring.HasData());
    ring.Destroy();
    // Destroy releases the buffer and clears the size.
    EXPECT_EQ(ring.GetBuffer(), nullptr);
    EXPECT_EQ(ring.GetSize(), 0u);
}

TEST(ThreadsRingBuffer, ValuesAreAlignedAndPaddedToFourBytes)
{
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 256);
    const uint8_t* base = ring.GetBuffer();
    // Offsets 0, 4, 16, 32 show both alignment and rounding up. The 1-byte value takes 4 bytes,
    // and the 8-byte value with 16-byte alignment ends at 32 rather than 24.
    uint8_t* a = static_cast<uint8_t*>(ring.ReserveWrite(1, 1));
    uint8_t* b = static_cast<uint8_t*>(ring.ReserveWrite(3, 2));
    uint8_t* c = static_cast<uint8_t*>(ring.ReserveWrite(8, 16));
    uint8_t* d = static_cast<uint8_t*>(ring.ReserveWrite(4, 4));
    EXPECT_EQ(a - base, 0);
    EXPECT_EQ(b - base, 4);
    EXPECT_EQ(c - base, 16);
    EXPECT_EQ(d - base, 32);
    // Only after submitting does the reader see data.
    ring.SubmitWrites();
    EXPECT_TRUE(ring.HasData());
    // Reading the same sizes and alignments in the same order gives back the same addresses.
    EXPECT_EQ(ring.ReserveRead(1, 1), a);
    EXPECT_EQ(ring.ReserveRead(3, 2), b);
    EXPECT_EQ(ring.ReserveRead(8, 16), c);
    EXPECT_EQ(ring.ReserveRead(4, 4), d);
    EXPECT_FALSE(ring.HasData());
}

// A 48-byte value written at position 32 of a 64-byte ring goes to offset 0 of the next pass on both
// sides, and the writer waits there until the reader is done with the first 48 bytes of the first pass.
TEST(ThreadsRingBuffer, ValueThatDoesNotFitWrapsToOffsetZeroAndWriterWaits)
{
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 64);
    uint8_t first[32];
    uint8_t second[48];
    for (int i = 0; i < 32; ++i)
        first[i] = uint8_t(i);
    for (int i = 0; i < 48; ++i)
        second[i] = uint8_t(100 + i);

    std::atomic<bool> secondWritten{false};
    std::atomic<ptrdiff_t> secondOffset{-1};
    std::thread writer(
        [&]
        {
            // The first value fills offsets 0 to 31 and is submitted at once.
            ring.Write(first, 32, 4);
            ring.SubmitWrites();
            // Only 32 bytes remain before the end, so the 48-byte value restarts at offset 0. The
            // writer blocks here until the reader frees that space.
            uint8_t* target = static_cast<uint8_t*>(ring.ReserveWrite(48, 4));
            secondOffset.store(target - ring.GetBuffer());
            memcpy(target, second, 48);
            secondWritten.store(true);
            ring.SubmitWrites();
        });

    // Nothing read yet: the writer must be held back at offset 0.
    Thread::Sleep(0.05);
    EXPECT_FALSE(secondWritten.load());

    uint8_t read[48];
    // The reader takes the first 32 bytes and gives them back with SubmitReads.
    ring.Read(read, 32, 4);
    EXPECT_EQ(memcmp(read, first, 32), 0);
    ring.SubmitReads();
    // Only 32 bytes of the first pass are consumed; the next value (48 bytes) needs them up to 48.
    Thread::Sleep(0.05);
    EXPECT_FALSE(secondWritten.load());

    // The reader makes the same wrap to offset 0 and waits here until the writer has submitted the
    // 48 bytes.
    const uint8_t* source = static_cast<const uint8_t*>(ring.ReserveRead(48, 4));
    EXPECT_EQ(source, ring.GetBuffer());
    memcpy(read, source, 48);
    ring.SubmitReads();
    writer.join();
    EXPECT_TRUE(secondWritten.load());
    EXPECT_EQ(secondOffset.load(), 0);
    EXPECT_GT(ring.GetWriterSleepSeconds(), 0.0); // it waited long enough to sleep
    EXPECT_EQ(memcmp(read, second, 48), 0);
    EXPECT_FALSE(ring.HasData());
}

namespace
{
std::atomic<int> gHookBefore{0};
std::atomic<int> gHookAfter{0};

// Receives nonzero before a thread sleeps and zero after it wakes, counting each kind.
void CountSleepHook(int32_t sleeping)
{
    (sleeping ? gHookBefore : gHookAfter).fetch_add(1);
}
} // namespace

// Many values of varying size and alignment through a small ring, with both sides sleeping at times.
TEST(ThreadsRingBuffer, StreamsValuesBetweenTwoThreadsInOrder)
{
    gHookBefore.store(0);
    gHookAfter.store(0);
    // The hooks are static and apply to every ring, so they are cleared again before the checks.
    ThreadedRingBuffer::SetSleepHooks(&CountSleepHook, nullptr);
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 256);
    constexpr uint32_t kValues = 4000;
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < kValues; ++i)
            {
                // Sizes run from 4 to 52 bytes, and every third value needs 16-byte alignment, so
                // padding and wrapping both occur.
                uint32_t words = 1 + i % 13;
                size_t alignment = (i % 3 == 0) ? 16 : 4;
                uint32_t* target = static_cast<uint32_t*>(ring.ReserveWrite(words * 4, alignment));
                for (uint32_t w = 0; w < words; ++w)
                    target[w] = i * 31 + w;
                // Unsubmitted values must always fit the ring beside the reader's, so submit every other one.
                if (i % 2 == 0)
                    ring.SubmitWrites();
                // Halfway through, the writer pauses 50 ms so the reader runs dry and sleeps.
                if (i == kValues / 2)
                    Thread::Sleep(0.05); // the reader catches up and sleeps
            }
            ring.SubmitWrites();
        });
    uint32_t errors = 0;
    for (uint32_t i = 0; i < kValues; ++i)
    {
        uint32_t words = 1 + i % 13;
        size_t alignment = (i % 3 == 0) ? 16 : 4;
        // The reader repeats the writer's size and alignment for each value, so the two sides
        // reserve at the same positions.
        const uint32_t* source = static_cast<const uint32_t*>(ring.ReserveRead(words * 4, alignment));
        if (reinterpret_cast<uintptr_t>(source) % alignment != 0)
            ++errors;
        for (uint32_t w = 0; w < words; ++w)
            errors += source[w] != i * 31 + w;
        // Frees each value's space at once, so the writer can keep going in the small ring.
        ring.SubmitReads();
    }
    writer.join();
    ThreadedRingBuffer::SetSleepHooks(nullptr, nullptr);
    EXPECT_EQ(errors, 0u);
    EXPECT_FALSE(ring.HasData());
    // The reader slept at least once while the writer paused, and every hook call came in pairs.
    EXPECT_GT(ring.GetReaderSleepSeconds(), 0.0);
    EXPECT_GT(gHookBefore.load(), 0);
    EXPECT_EQ(gHookBefore.load(), gHookAfter.load());
}

TEST(ThreadsRingBuffer, StreamingDataArrivesPieceByPiece)
{
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 128);
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 3);
    std::thread writer(
        [&]
        {
            // Three messages: all 10000 bytes, an empty one, and the first 100 bytes. A 128-byte
            // ring forces each to cross in pieces.
            ring.WriteStreamingData(data.data(), uint32_t(data.size()), 16, 48);
            ring.WriteStreamingData(data.data(), 0, 16, 48);
            ring.WriteStreamingData(data.data(), 100, 16, 48);
        });
    std::vector<uint8_t> received(data.size());
    // Returns the message's full length once all its pieces have arrived.
    EXPECT_EQ(ring.ReadStreamingData(received.data(), uint32_t(received.size()), 16, 48), data.size());
    EXPECT_EQ(received, data);
    // The empty message reads as length 0.
    EXPECT_EQ(ring.ReadStreamingData(received.data(), uint32_t(received.size()), 16, 48), 0u);
    // A null destination skips the data but still returns its length.
    EXPECT_EQ(ring.ReadStreamingData(static_cast<void*>(nullptr), 0, 16, 48), 100u);
    writer.join();
    EXPECT_FALSE(ring.HasData());
}

namespace
{
struct ProducerState
{
    const std::vector<uint8_t>* data;
    // How many bytes have been handed out so far.
    size_t offset = 0;
};

uint32_t Produce(void* userData, void* destination, uint32_t capacity, bool& moreFollows)
{
    ProducerState* state = static_cast<ProducerState*>(userData);
    size_t left = state->data->size() - state->offset;
    // Uneven pieces: never more than 37 bytes at a time.
    uint32_t count = uint32_t(std::min<size_t>({left, capacity, 37}));
    memcpy(destination, state->data->data() + state->offset, count);
    state->offset += count;
    // Clearing moreFollows after the last piece ends the message.
    moreFollows = state->offset < state->data->size();
    return count;
}

// Appends each piece in arrival order.
void Consume(void* userData, const void* data, uint32_t size)
{
    std::vector<uint8_t>* received = static_cast<std::vector<uint8_t>*>(userData);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    received->insert(received->end(), bytes, bytes + size);
}
} // namespace

TEST(ThreadsRingBuffer, StreamingWithProducerAndConsumer)
{
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 96);
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i ^ (i >> 8));
    ProducerState state{&data};
    // The writer pulls pieces from Produce while the reader passes them to Consume, and the total
    // read must be 5000.
    std::thread writer([&] { ring.WriteStreamingData(&Produce, &state, 4, 40); });
    std::vector<uint8_t> received;
    EXPECT_EQ(ring.ReadStreamingData(&Consume, &received, 4, 40), data.size());
    writer.join();
    EXPECT_EQ(received, data);
}

TEST(ThreadsRingBuffer, ReadOnlyViewReadsTheCallersMemory)
{
    uint32_t memory[4] = {11, 22, 33, 44};
    ThreadedRingBuffer ring;
    // Wraps the caller's 16 bytes; all of them are readable at once.
    ring.CreateReadOnly(memory, sizeof(memory));
    EXPECT_EQ(ring.GetMode(), ThreadedRingBuffer::kModeReadOnly);
    EXPECT_TRUE(ring.HasData());
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 11u);
    // ReserveRead points straight into the caller's array, at the second element.
    EXPECT_EQ(ring.ReserveRead(4, 4), &memory[1]);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 33u);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 44u);
    EXPECT_FALSE(ring.HasData());
    ring.Destroy();
    EXPECT_EQ(memory[0], 11u); // not freed, not touched
}

TEST(ThreadsRingBuffer, GrowingBufferGrowsByAtLeastTheGrowStepAndReadsBackAfterWriting)
{
    ThreadedRingBuffer ring;
    // In growing mode a write past the end enlarges the buffer instead of wrapping.
    ring.Create(ThreadedRingBuffer::kModeGrowing, 64);
    EXPECT_EQ(ring.GetSize(), 64u);
    // Sixteen 4-byte values fill the 64 bytes exactly, with no growth.
    for (uint32_t i = 0; i < 16; ++i)
        ring.WriteValue<uint32_t>(i);
    EXPECT_EQ(ring.GetSize(), 64u);
    // The 17th value grows the buffer by kGrowStep.
    ring.WriteValue<uint32_t>(16); // one beyond the end
    EXPECT_EQ(ring.GetSize(), 64u + ThreadedRingBuffer::kGrowStep);
    std::vector<uint8_t> big(20000, 0xAB);
    // 20000 bytes is more than the growth so far. The allocated size becomes exactly the 68 bytes
    // already written plus 20000, while GetSize may be larger.
    ring.Write(big.data(), big.size(), 4);
    EXPECT_GE(ring.GetSize(), 68u + big.size());
    EXPECT_EQ(ring.GetAllocatedSize(), 68u + big.size());
    // One thread writes everything, then reads it all back from the start.
    ring.SubmitWrites();

    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(ring.ReadValue<uint32_t>(), i);
    const uint8_t* back = static_cast<const uint8_t*>(ring.ReserveRead(big.size(), 4));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back, big.data(), big.size()), 0);
    EXPECT_FALSE(ring.HasData());
}

TEST(ThreadsRingBuffer, ResetStartsOver)
{
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 64);
    ring.WriteValue<uint32_t>(5);
    ring.SubmitWrites();
    EXPECT_TRUE(ring.HasData());
    // Reset drops even submitted data, and the next reservation starts at the buffer's start.
    ring.Reset();
    EXPECT_FALSE(ring.HasData());
    EXPECT_EQ(ring.ReserveWrite(4, 4), ring.GetBuffer());
}

TEST(ThreadsRingBuffer, WaitingReaderCallsThePollFunction)
{
    ThreadedRingBuffer ring;
    ring.Create(ThreadedRingBuffer::kModeShared, 64);
    std::atomic<int> polls{0};
    // The poll function counts its calls and returns false each time. A nonzero count shows the
    // reader called it while waiting.
    ring.SetPollFunction(
        [](void* userData)
        {
            static_cast<std::atomic<int>*>(userData)->fetch_add(1);
            return false;
        },
        &polls);
    std::thread writer(
        [&]
        {
            // The delay makes the reader wait for data first.
            Thread::Sleep(0.02);
            ring.WriteValue<uint32_t>(77);
            ring.SubmitWrites();
        });
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 77u);
    writer.join();
    EXPECT_GT(polls.load(), 0);
}
