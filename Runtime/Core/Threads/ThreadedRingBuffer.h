#pragma once
// A ring buffer that streams values from one writer thread to one reader thread (mode 0), a read-only view
// of memory given by the caller (mode 1), or a growing buffer one thread fills and then reads (mode 2).
// Both sides reserve space with the same sequence of sizes and alignments, so they compute the same
// positions; a value that does not fit before the end of the ring goes to offset 0 on both sides.
// Each side publishes its running total (SubmitWrites / SubmitReads); the other side polls it, then sleeps
// on its semaphore, and is posted only by whoever swaps its sleeping flag from 1 to 0.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Semaphore;

class ThreadedRingBuffer
{
public:
    enum Mode : int32_t
    {
        kModeShared = 0,
        kModeReadOnly = 1,
        kModeGrowing = 2,
    };

    static constexpr size_t kGrowStep = 8192;
    static constexpr int32_t kSpinCount = 10000;
    static constexpr uint32_t kStreamMarker = 1234;

    // Called with 1 before and 0 after any sleep of either side of any ring buffer.
    typedef void (*SleepHook)(int32_t sleeping);
    // Called by a waiting reader; answering true restarts its count of polls before sleeping.
    typedef bool (*PollFunction)(void* userData);
    // Fills up to capacity bytes, returns how many it wrote and tells whether more follow.
    typedef uint32_t (*StreamProducer)(void* userData, void* destination, uint32_t capacity,
                                       bool& moreFollows);
    typedef void (*StreamConsumer)(void* userData, const void* data, uint32_t size);

    ThreadedRingBuffer() = default;
    ~ThreadedRingBuffer() { Destroy(); }
    ThreadedRingBuffer(const ThreadedRingBuffer&) = delete;
    ThreadedRingBuffer& operator=(const ThreadedRingBuffer&) = delete;

    void Create(Mode mode, size_t size);
    void CreateReadOnly(const void* memory, size_t size);
    void Reset();
    void Destroy();

    // Writer side.
    void* ReserveWrite(size_t bytes, size_t alignment = 4);
    void Write(const void* value, size_t bytes, size_t alignment = 4);
    template <typename T> void WriteValue(const T& value) { Write(&value, sizeof(T), alignof(T)); }
    void SubmitWrites();
    void WriteStreamingData(const void* data, uint32_t length, size_t alignment, uint32_t chunkSize);
    void WriteStreamingData(StreamProducer producer, void* userData, size_t alignment, uint32_t chunkSize);

    // Reader side. Pointers into the buffer stay valid until SubmitReads.
    const void* ReserveRead(size_t bytes, size_t alignment = 4);
    void Read(void* destination, size_t bytes, size_t alignment = 4);
    template <typename T> T ReadValue()
    {
        T value;
        Read(&value, sizeof(T), alignof(T));
        return value;
    }
    void SubmitReads();
    // Copies at most capacity bytes to destination (null skips the data); returns the streamed length.
    uint32_t ReadStreamingData(void* destination, uint32_t capacity, size_t alignment, uint32_t chunkSize);
    uint32_t ReadStreamingData(StreamConsumer consumer, void* userData, size_t alignment, uint32_t chunkSize);
    bool HasData() const;

    size_t GetAllocatedSize() const;
    Mode GetMode() const { return m_Mode; }
    size_t GetSize() const { return m_Size; }
    const uint8_t* GetBuffer() const { return m_Buffer; }
    double GetReaderSleepSeconds() const { return m_Reader.sleepSeconds; }
    double GetWriterSleepSeconds() const { return m_Writer.sleepSeconds; }
    void SetPollFunction(PollFunction function, void* userData);

    static void SetSleepHooks(SleepHook first, SleepHook second);

private:
    void HandleWriteOverflow(size_t& start, size_t& end);
    bool HandleReadOverflow(size_t& start, size_t& end);
    void WaitForSpace(size_t end);
    void WaitForData(size_t end);
    void WakeWriterIfSleeping();
    void WakeReaderIfSleeping();
    static void CallSleepHooks(int32_t sleeping);

    Mode m_Mode = kModeShared;
    uint8_t* m_Buffer = nullptr;
    size_t m_Size = 0;
    bool m_OwnsBuffer = false;
    Semaphore* m_DataSemaphore = nullptr;
    Semaphore* m_SpaceSemaphore = nullptr;
    PollFunction m_PollFunction = nullptr;
    void* m_PollUserData = nullptr;
    std::atomic<int32_t> m_ReaderSleeping{0};
    std::atomic<int32_t> m_WriterSleeping{0};

    struct alignas(64) ReaderState
    {
        size_t readPos = 0;
        size_t readEnd = 0;
        uint64_t readBase = 0;
        double sleepSeconds = 0.0;
    };
    struct alignas(64) WriterState
    {
        size_t writePos = 0;
        size_t writeEnd = 0;
        uint64_t writeBase = 0;
        double sleepSeconds = 0.0;
    };
    ReaderState m_Reader;
    WriterState m_Writer;
    alignas(64) std::atomic<uint64_t> m_PublishedRead{0};
    alignas(64) std::atomic<uint64_t> m_PublishedWritten{0};
};
