/*
 * Byte ring between one writer thread and one reader thread. Each side keeps a private offset
 * within the current pass and a base that grows by m_Size at every wrap. Their sum, published by
 * SubmitWrites or SubmitReads, is what the other side turns into its own writeEnd or readEnd. In
 * shared mode, Reserve calls that reach the limit first spin, then announce themselves in a
 * sleeping counter and wait on a semaphore that the other side's submit signals. Growing mode
 * instead reallocates, for one thread that writes before it reads; read-only mode reads caller
 * memory.
 */
#include "Core/Threads/ThreadedRingBuffer.h"
#include "Core/Log/Log.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/CpuPause.h"
#include "Core/Threads/Semaphore.h"
#include <algorithm>
#include <chrono>
#include <new>

namespace
{
// Ring buffers are charged to the utility label.
constexpr MemoryLabel kMemUtilityLabel = 70;
// The buffer starts on a 64-byte boundary, so an offset aligned to at most 64 is also an aligned
// address.
constexpr size_t kBufferAlignment = 64;

// Two process-wide hook slots shared by every ring buffer; they are atomic so that hooks can be
// swapped while other threads call them.
std::atomic<ThreadedRingBuffer::SleepHook> gSleepHooks[2];

size_t AlignUp(size_t value, size_t alignment)
{
    // Rounds up to a multiple of alignment, which need not be a power of two: AlignUp(13, 8) = 16
    // and AlignUp(16, 8) = 16.
    return (value + alignment - 1) / alignment * alignment;
}

Semaphore* NewSemaphore()
{
    void* memory = AllocateMemory(sizeof(Semaphore), alignof(Semaphore), kMemThread, 0, __FILE__, __LINE__);
    return new (memory) Semaphore();
}

void DeleteSemaphore(Semaphore*& semaphore)
{
    // Null is accepted and the pointer is cleared, so Destroy can run whether or not semaphores
    // exist.
    if (semaphore == nullptr)
        return;
    semaphore->~Semaphore();
    FreeMemory(semaphore, kMemThread);
    semaphore = nullptr;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

void ThreadedRingBuffer::SetSleepHooks(SleepHook first, SleepHook second)
{
    gSleepHooks[0].store(first);
    gSleepHooks[1].store(second);
}

void ThreadedRingBuffer::CallSleepHooks(int32_t sleeping)
{
    for (std::atomic<SleepHook>& slot : gSleepHooks)
    {
        SleepHook hook = slot.load();
        if (hook != nullptr)
            hook(sleeping);
    }
}

void ThreadedRingBuffer::SetPollFunction(PollFunction function, void* userData)
{
    m_PollFunction = function;
    m_PollUserData = userData;
}

void ThreadedRingBuffer::Create(Mode mode, size_t size)
{
    // Destroy runs first, so calling Create again releases the previous buffer and semaphores.
    Destroy();
    m_Mode = mode;
    m_Size = size;
    if (size != 0)
    {
        m_Buffer = static_cast<uint8_t*>(
            AllocateMemory(size, kBufferAlignment, kMemUtilityLabel, 0, __FILE__, __LINE__));
        m_OwnsBuffer = true;
    }
    Reset();
    // Only shared mode gets semaphores: m_DataSemaphore wakes the reader and m_SpaceSemaphore
    // wakes the writer.
    if (mode == kModeShared)
    {
        m_DataSemaphore = NewSemaphore();
        m_SpaceSemaphore = NewSemaphore();
    }
}

void ThreadedRingBuffer::CreateReadOnly(const void* memory, size_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(memory));
    m_Size = size;
    m_OwnsBuffer = false;
    Reset();
}

void ThreadedRingBuffer::Reset()
{
    m_Reader.readPos = 0;
    m_Reader.readBase = 0;
    m_Writer.writePos = 0;
    m_Writer.writeBase = 0;
    // The first pass may fill the whole ring, because nothing has yet been written that the reader
    // could still need.
    m_Writer.writeEnd = m_Size;
    m_PublishedRead.store(0);
    if (m_Mode == kModeReadOnly)
    {
        m_Reader.readEnd = m_Size;
        m_PublishedWritten.store(m_Size);
    }
    else
    {
        m_Reader.readEnd = 0;
        m_PublishedWritten.store(0);
    }
    m_ReaderSleeping.store(0);
    m_WriterSleeping.store(0);
}

void ThreadedRingBuffer::Destroy()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeMemory(m_Buffer, kMemUtilityLabel);
    DeleteSemaphore(m_DataSemaphore);
    DeleteSemaphore(m_SpaceSemaphore);
    m_Buffer = nullptr;
    m_OwnsBuffer = false;
    m_Size = 0;
    m_Mode = kModeShared;
    m_PollFunction = nullptr;
    m_PollUserData = nullptr;
    m_Reader = ReaderState();
    m_Writer = WriterState();
    m_PublishedRead.store(0);
    m_PublishedWritten.store(0);
    m_ReaderSleeping.store(0);
    m_WriterSleeping.store(0);
}

// ---- writer ----

void* ThreadedRingBuffer::ReserveWrite(size_t bytes, size_t alignment)
{
    if (m_Mode == kModeReadOnly)
    {
        ErrorString("Writing to a read-only ring buffer");
        return nullptr;
    }
    size_t start = m_Writer.writePos;
    // Example: with writePos 10, 6 bytes at alignment 8 give start 16 and end 16 + 8 = 24; at
    // alignment 1 the same 6 bytes take 8 bytes from offset 10.
    if (alignment > 4)
        start = AlignUp(start, alignment);
    size_t end = start + AlignUp(bytes, std::max<size_t>(4, alignment));
    if (end > m_Writer.writeEnd)
        HandleWriteOverflow(start, end);
    if (end > m_Writer.writeEnd)
        return nullptr;
    m_Writer.writePos = end;
    return m_Buffer + start;
}

void ThreadedRingBuffer::HandleWriteOverflow(size_t& start, size_t& end)
{
    if (m_Mode == kModeGrowing)
    {
        // The new size is m_Size plus the larger of the value's size and kGrowStep, and never less
        // than end, so one allocation makes the value fit.
        size_t grow = std::max(end - start, kGrowStep);
        size_t newSize = std::max(m_Size + grow, end);
        uint8_t* newBuffer = static_cast<uint8_t*>(
            AllocateMemory(newSize, kBufferAlignment, kMemUtilityLabel, 0, __FILE__, __LINE__));
        if (m_Buffer != nullptr)
        {
            memcpy(newBuffer, m_Buffer, m_Size);
            if (m_OwnsBuffer)
                FreeMemory(m_Buffer, kMemUtilityLabel);
        }
        m_Buffer = newBuffer;
        m_OwnsBuffer = true;
        m_Size = newSize;
        m_Writer.writeEnd = newSize;
        return;
    }

    if (end > m_Size)
    {
        // Does not fit before the end of the ring: the value goes to offset 0 of the next pass.
        end -= start;
        start = 0;
        m_Writer.writePos = 0;
        // The tail of the old pass is left unused; the reader applies the same rule when it wraps,
        // so it skips the same bytes.
        m_Writer.writeBase += m_Size;
        if (end > m_Size)
        {
            ErrorString("Ring buffer value of %zu bytes does not fit a ring of %zu bytes", end, m_Size);
            return;
        }
    }
    WaitForSpace(end);
}

void ThreadedRingBuffer::WaitForSpace(size_t end)
{
    int32_t polls = 0;
    for (;;)
    {
        uint64_t publishedRead = m_PublishedRead.load();
        // Example: a 1024-byte ring in its second pass (writeBase 1024) with 600 bytes read in
        // total gives 1024 + 600 - 1024 = 600 writable offsets; the clamp keeps the result within
        // 0..m_Size.
        int64_t limit = int64_t(m_Size) + int64_t(publishedRead) - int64_t(m_Writer.writeBase);
        m_Writer.writeEnd = size_t(std::clamp<int64_t>(limit, 0, int64_t(m_Size)));
        if (end <= m_Writer.writeEnd)
            return;
        if (++polls < kSpinCount)
        {
            CpuPause();
            continue;
        }
        polls = 0;

        // Announcing the sleep and then rereading the published count pairs with SubmitReads,
        // which publishes and then checks the counter; both sides use sequentially consistent
        // operations, so at least one of them sees the other's change.
        m_WriterSleeping.fetch_add(1);
        if (m_PublishedRead.load() != publishedRead)
        {
            int32_t expected = 1;
            // The read count moved after the announcement, so the sleep is cancelled with a signal
            // on its own semaphore, unless the reader's compare-and-swap already claimed the flag
            // and signals instead; either way one signal arrives and the wait returns at once.
            if (m_WriterSleeping.compare_exchange_strong(expected, 0))
                m_SpaceSemaphore->Signal();
        }
        // Wakes a sleeping reader before this thread blocks, so the reader looks at the published
        // write count again.
        WakeReaderIfSleeping();
        CallSleepHooks(1);
        auto sleepStart = std::chrono::steady_clock::now();
        m_SpaceSemaphore->WaitForSignal();
        m_Writer.sleepSeconds += SecondsSince(sleepStart);
        CallSleepHooks(0);
    }
}

void ThreadedRingBuffer::Write(const void* value, size_t bytes, size_t alignment)
{
    void* destination = ReserveWrite(bytes, alignment);
    if (destination != nullptr && bytes != 0)
        memcpy(destination, value, bytes);
}

void ThreadedRingBuffer::SubmitWrites()
{
    // Publishes the total written over all passes, not the offset, so the reader can tell passes
    // apart.
    m_PublishedWritten.store(m_Writer.writePos + m_Writer.writeBase);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_Mode == kModeShared)
        WakeReaderIfSleeping();
}

void ThreadedRingBuffer::WakeReaderIfSleeping()
{
    int32_t expected = 1;
    // The plain load skips the compare-and-swap when nobody sleeps; the swap from 1 to 0 lets only
    // one of the two sides signal a given sleep.
    if (m_ReaderSleeping.load() == 1 && m_ReaderSleeping.compare_exchange_strong(expected, 0))
        m_DataSemaphore->Signal();
}

void ThreadedRingBuffer::WakeWriterIfSleeping()
{
    int32_t expected = 1;
    if (m_WriterSleeping.load() == 1 && m_WriterSleeping.compare_exchange_strong(expected, 0))
        m_SpaceSemaphore->Signal();
}

void ThreadedRingBuffer::WriteStreamingData(const void* data, uint32_t length, size_t alignment,
                                            uint32_t chunkSize)
{
    // The length is published on its own so that the reader can take it out of the ring before the first
    // piece needs the space.
    WriteValue<uint32_t>(length);
    SubmitWrites();
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t left = length;
    while (left > 0)
    {
        // Example: 2500 bytes with a chunkSize of 1000 go out as 1000, 1000 and 500, each followed
        // by kStreamMarker and submitted, so a stream longer than the ring passes piece by piece
        // as the reader frees space.
        uint32_t piece = std::min(left, chunkSize);
        Write(source, piece, alignment);
        WriteValue<uint32_t>(kStreamMarker);
        SubmitWrites();
        source += piece;
        left -= piece;
    }
}

void ThreadedRingBuffer::WriteStreamingData(StreamProducer producer, void* userData, size_t alignment,
                                            uint32_t chunkSize)
{
    bool moreFollows = false;
    do
    {
        // Each block reserves the full chunkSize plus a 4-byte count, whatever the producer
        // writes, so the reader can reserve the same size; both sides must pass the same chunkSize
        // and alignment.
        uint8_t* block = static_cast<uint8_t*>(ReserveWrite(size_t(chunkSize) + 4, alignment));
        if (block == nullptr)
            return;
        moreFollows = false;
        uint32_t written = producer(userData, block + 4, chunkSize, moreFollows);
        if (written > chunkSize)
            written = chunkSize;
        memcpy(block, &written, 4);
        WriteValue<uint32_t>(kStreamMarker);
        uint8_t* flag = static_cast<uint8_t*>(ReserveWrite(4, 4));
        flag[0] = moreFollows ? 1 : 0;
        flag[1] = flag[2] = flag[3] = 0;
        SubmitWrites();
    } while (moreFollows);
}

// ---- reader ----

const void* ThreadedRingBuffer::ReserveRead(size_t bytes, size_t alignment)
{
    size_t start = m_Reader.readPos;
    if (alignment > 4)
        start = AlignUp(start, alignment);
    size_t end = start + AlignUp(bytes, std::max<size_t>(4, alignment));
    if (end > m_Reader.readEnd && !HandleReadOverflow(start, end))
        return nullptr;
    m_Reader.readPos = end;
    return m_Buffer + start;
}

bool ThreadedRingBuffer::HandleReadOverflow(size_t& start, size_t& end)
{
    if (m_Mode == kModeReadOnly || m_Mode == kModeGrowing)
    {
        // One thread wrote everything before reading; nothing more can arrive.
        if (m_Mode == kModeGrowing)
            m_Reader.readEnd = m_Writer.writePos;
        if (end <= m_Reader.readEnd)
            return true;
        ErrorString("Reading past the end of a ring buffer (%zu of %zu bytes)", end, m_Reader.readEnd);
        return false;
    }

    if (end > m_Size)
    {
        // Same wrap rule as the writer. When every earlier read was submitted, the skipped tail of the ring
        // is consumed as well: publish that, so a writer waiting for room at offset 0 can go on.
        bool allSubmitted =
            m_PublishedRead.load(std::memory_order_relaxed) == m_Reader.readPos + m_Reader.readBase;
        end -= start;
        start = 0;
        m_Reader.readPos = 0;
        m_Reader.readBase += m_Size;
        if (end > m_Size)
        {
            ErrorString("Ring buffer value of %zu bytes does not fit a ring of %zu bytes", end, m_Size);
            return false;
        }
        // With earlier reads still unsubmitted, publishing readBase would let the writer overwrite
        // bytes that the caller may still use through pointers from ReserveRead, so the skipped
        // tail then waits for the next SubmitReads.
        if (allSubmitted)
        {
            // Example: a 1024-byte ring, both sides at offset 1000 of the first pass and a
            // 1016-byte value; the wrapped writer needs offsets up to 1016 but sees 1024 + 1000 -
            // 1024 = 1000, and publishing 1024 here raises that to 1024.
            m_PublishedRead.store(m_Reader.readBase);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            WakeWriterIfSleeping();
        }
    }
    WaitForData(end);
    return true;
}

void ThreadedRingBuffer::WaitForData(size_t end)
{
    int32_t polls = 0;
    for (;;)
    {
        uint64_t publishedWritten = m_PublishedWritten.load();
        // Readable end within this pass: the total written minus readBase, clamped to 0..m_Size;
        // with readBase 1024 and 1500 bytes written, offsets below 476 are readable.
        int64_t limit = int64_t(publishedWritten) - int64_t(m_Reader.readBase);
        m_Reader.readEnd = size_t(std::clamp<int64_t>(limit, 0, int64_t(m_Size)));
        if (end <= m_Reader.readEnd)
            return;
        // A poll function that reports work resets the spin count, so the reader keeps spinning
        // instead of sleeping while polling finds something to do.
        if (m_PollFunction != nullptr && m_PollFunction(m_PollUserData))
            polls = 0;
        if (++polls < kSpinCount)
        {
            CpuPause();
            continue;
        }
        polls = 0;

        m_ReaderSleeping.fetch_add(1);
        if (m_PublishedWritten.load() != publishedWritten)
        {
            int32_t expected = 1;
            if (m_ReaderSleeping.compare_exchange_strong(expected, 0))
                m_DataSemaphore->Signal();
        }
        WakeWriterIfSleeping();
        CallSleepHooks(1);
        auto sleepStart = std::chrono::steady_clock::now();
        m_DataSemaphore->WaitForSignal();
        m_Reader.sleepSeconds += SecondsSince(sleepStart);
        CallSleepHooks(0);
    }
}

void ThreadedRingBuffer::Read(void* destination, size_t bytes, size_t alignment)
{
    const void* source = ReserveRead(bytes, alignment);
    // When the reservation fails, the destination is filled with zeros rather than left with stale
    // bytes.
    if (source != nullptr && bytes != 0)
        memcpy(destination, source, bytes);
    else if (bytes != 0)
        memset(destination, 0, bytes);
}

void ThreadedRingBuffer::SubmitReads()
{
    m_PublishedRead.store(m_Reader.readPos + m_Reader.readBase);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_Mode == kModeShared)
        WakeWriterIfSleeping();
}

bool ThreadedRingBuffer::HasData() const
{
    // Counts against the local read position, so bytes reserved but not yet submitted no longer
    // count as data.
    return int64_t(m_PublishedWritten.load()) - int64_t(m_Reader.readPos) - int64_t(m_Reader.readBase) > 0;
}

uint32_t ThreadedRingBuffer::ReadStreamingData(void* destination, uint32_t capacity, size_t alignment,
                                               uint32_t chunkSize)
{
    // The length gets its own submit, matching the writer's, so its slot is freed before the first
    // piece is read.
    uint32_t length = ReadValue<uint32_t>();
    SubmitReads();
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    while (done < length)
    {
        uint32_t piece = std::min(length - done, chunkSize);
        const void* source = ReserveRead(piece, alignment);
        // Pieces past capacity, or all pieces when destination is null, are still read and dropped
        // so the stream stays in step; the full length is returned even when less was copied.
        if (target != nullptr && source != nullptr && done < capacity)
            memcpy(target + done, source, std::min(piece, capacity - done));
        if (ReadValue<uint32_t>() != kStreamMarker)
            ErrorString("Ring buffer stream is corrupt (missing marker)");
        SubmitReads();
        done += piece;
    }
    return length;
}

uint32_t ThreadedRingBuffer::ReadStreamingData(StreamConsumer consumer, void* userData, size_t alignment,
                                               uint32_t chunkSize)
{
    uint32_t total = 0;
    bool moreFollows = false;
    do
    {
        const uint8_t* block = static_cast<const uint8_t*>(ReserveRead(size_t(chunkSize) + 4, alignment));
        if (block == nullptr)
            return total;
        uint32_t count = 0;
        memcpy(&count, block, 4);
        // Clamped the same way as on the writing side, so a count can never reach past the
        // reserved block.
        if (count > chunkSize)
            count = chunkSize;
        consumer(userData, block + 4, count);
        if (ReadValue<uint32_t>() != kStreamMarker)
            ErrorString("Ring buffer stream is corrupt (missing marker)");
        const uint8_t* flag = static_cast<const uint8_t*>(ReserveRead(4, 4));
        moreFollows = flag != nullptr && flag[0] != 0;
        SubmitReads();
        total += count;
    } while (moreFollows);
    return total;
}

size_t ThreadedRingBuffer::GetAllocatedSize() const
{
    // In growing mode this is the number of bytes written so far, not the capacity.
    return m_Mode == kModeGrowing ? m_Writer.writePos : m_Size;
}
