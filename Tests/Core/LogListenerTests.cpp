// Log listeners and the fixed-capacity callback array they live in.
#include "Core/Log/Log.h"
#include "Core/Utility/CallbackArray.h"
#include "LogTestSupport.h"
#include <array>
#include <atomic>
#include <thread>
#include <utility>

using namespace LogTest;

namespace
{
// Exact text CallbackArray logs when no place is free; tests compare the printed prefix against
// it.
const char* const kRegistrationFailed = "Callback registration failed. Increase kMaxCallback.";

// Distinct functions so that an array can be filled with different entries.
std::vector<int> gCallOrder;
// Encodes which callback ran and with what argument: NumberedCallback<3> called with 7 appends
// 3007.
template <int N> void NumberedCallback(int value)
{
    gCallOrder.push_back(N * 1000 + value);
}
// Expands the pack into an array of distinct function pointers, one instantiation per index.
template <int... N>
std::array<void (*)(int), sizeof...(N)> MakeNumberedCallbacks(std::integer_sequence<int, N...>)
{
    return {&NumberedCallback<N>...};
}
// kMaxCallback + 1 entries: enough to fill an array completely and one more to overflow it.
const std::array<void (*)(int), kMaxCallback + 1> kNumberedCallbacks =
    MakeNumberedCallbacks(std::make_integer_sequence<int, kMaxCallback + 1>());

class LogCallbackArrayTest : public LogFixture
{
protected:
    // Call order is cleared after the base setup, so each test starts with an empty record.
    void SetUp() override
    {
        LogFixture::SetUp();
        gCallOrder.clear();
    }
};
} // namespace

// Removing an entry shifts the later ones down instead of filling the gap from the end, so 3, 1,
// 2, 0 becomes 3, 2, 0. Removing the same entry again returns false.
TEST_F(LogCallbackArrayTest, InvokesInRegistrationOrderAndKeepsOrderAfterUnregister)
{
    CallbackArray<void(int)> callbacks;
    ASSERT_TRUE(callbacks.Register(kNumberedCallbacks[3]));
    ASSERT_TRUE(callbacks.Register(kNumberedCallbacks[1]));
    ASSERT_TRUE(callbacks.Register(kNumberedCallbacks[2]));
    ASSERT_TRUE(callbacks.Register(kNumberedCallbacks[0]));
    EXPECT_EQ(callbacks.Count(), 4u);

    callbacks.Invoke(7);
    // Index 0 records 0 * 1000 + 7, so it shows as plain 7.
    EXPECT_EQ(gCallOrder, (std::vector<int>{3007, 1007, 2007, 7}));

    EXPECT_TRUE(callbacks.Unregister(kNumberedCallbacks[1]));
    EXPECT_FALSE(callbacks.Unregister(kNumberedCallbacks[1]));
    EXPECT_FALSE(callbacks.Contains(kNumberedCallbacks[1]));
    EXPECT_EQ(callbacks.Count(), 3u);
    EXPECT_EQ(callbacks[0], kNumberedCallbacks[3]);
    EXPECT_EQ(callbacks[1], kNumberedCallbacks[2]);
    EXPECT_EQ(callbacks[2], kNumberedCallbacks[0]);

    gCallOrder.clear();
    callbacks.Invoke(1);
    EXPECT_EQ(gCallOrder, (std::vector<int>{3001, 2001, 1}));
}

// Null is refused with false and, unlike a full array, prints nothing.
TEST_F(LogCallbackArrayTest, NullIsRefusedWithoutMessage)
{
    CallbackArray<void(int)> callbacks;
    PrintCapture capture;
    EXPECT_FALSE(callbacks.Register(nullptr));
    EXPECT_EQ(callbacks.Count(), 0u);
    EXPECT_TRUE(capture.Take().empty());
}

// The overflowing entry is refused with one message on the error channel, while the first
// kMaxCallback entries stay. Invoke(0) then calls exactly those, the last one recording
// (kMaxCallback - 1) * 1000.
TEST_F(LogCallbackArrayTest, FullArrayLogsAndIgnoresTheNewEntry)
{
    CallbackArray<void(int)> callbacks;
    PrintCapture capture;
    for (size_t i = 0; i < kMaxCallback; ++i)
        ASSERT_TRUE(callbacks.Register(kNumberedCallbacks[i]));
    // Filling up to capacity must print nothing; only the refusal prints.
    EXPECT_TRUE(capture.Take().empty());

    EXPECT_FALSE(callbacks.Register(kNumberedCallbacks[kMaxCallback]));
    EXPECT_EQ(callbacks.Count(), kMaxCallback);
    EXPECT_FALSE(callbacks.Contains(kNumberedCallbacks[kMaxCallback]));
    std::vector<PrintedText> texts = capture.Take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, kLogChannelError);
    EXPECT_EQ(texts[0].text.rfind(std::string(kRegistrationFailed) + " (Filename: ", 0), 0u);

    callbacks.Invoke(0);
    ASSERT_EQ(gCallOrder.size(), kMaxCallback);
    EXPECT_EQ(gCallOrder.back(), int(kMaxCallback - 1) * 1000);

    // A freed place can be used again.
    EXPECT_TRUE(callbacks.Unregister(kNumberedCallbacks[0]));
    EXPECT_TRUE(callbacks.Register(kNumberedCallbacks[kMaxCallback]));
}

namespace
{
// One recorded listener call, with the message and stack trace copied into strings so the record
// doesn't depend on the caller's buffers.
struct ListenerCall
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool isMainThread;
};
// Guards gListenerCalls because listeners also run on worker threads.
std::mutex gListenerMutex;
std::vector<ListenerCall> gListenerCalls;

void RecordingListener(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    std::lock_guard<std::mutex> guard(gListenerMutex);
    gListenerCalls.push_back({message, stackTrace, type, isMainThread});
}

// Swaps the record out under the lock, returning everything so far and leaving it empty.
std::vector<ListenerCall> TakeListenerCalls()
{
    std::lock_guard<std::mutex> guard(gListenerMutex);
    std::vector<ListenerCall> calls;
    calls.swap(gListenerCalls);
    return calls;
}

class LogListenerTest : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        TakeListenerCalls();
    }
    // Removes RecordingListener even when an ASSERT ended the test early, so it never carries into
    // the next test.
    void TearDown() override
    {
        UnregisterLogListener(&RecordingListener);
        LogFixture::TearDown();
    }
};
} // namespace

// A scripting warning reaches listeners as Warning and a scripting exception as Exception. Without
// a pre-log hook the stack trace is empty. The thread flag is false for the worker, which is
// joined before the record is read.
TEST_F(LogListenerTest, ListenerReceivesMessageTypeAndThread)
{
    ASSERT_TRUE(RegisterLogListener(&RecordingListener));
    PrintCapture capture;
    LogMessageEntry("on main", 0, "a.cpp", 1, kLogModeScriptingWarning, 0, 0, 0);
    std::thread worker([]
                       { LogMessageEntry("on worker", 0, "a.cpp", 2, kLogModeScriptingException, 0, 0, 0); });
    worker.join();

    std::vector<ListenerCall> calls = TakeListenerCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, "on main");
    EXPECT_EQ(calls[0].stackTrace, "");
    EXPECT_EQ(calls[0].type, kLogTypeWarning);
    EXPECT_TRUE(calls[0].isMainThread);
    EXPECT_EQ(calls[1].message, "on worker");
    EXPECT_EQ(calls[1].type, kLogTypeException);
    EXPECT_FALSE(calls[1].isMainThread);
}

TEST_F(LogListenerTest, UnregisteredListenerIsNotCalled)
{
    ASSERT_TRUE(RegisterLogListener(&RecordingListener));
    UnregisterLogListener(&RecordingListener);
    PrintCapture capture;
    LogString("nobody listens");
    EXPECT_TRUE(TakeListenerCalls().empty());
}

namespace
{
// Records the outer message, then logs from inside the listener on the same thread. That inner
// message reaches neither the listeners nor print.
void LoggingListener(const char* message, const char*, LogType, bool)
{
    RecordingListener(message, "", kLogTypeLog, true);
    LogString("logged from inside a listener");
}
} // namespace

// Only "outer" is seen and printed. "next" shows that the same thread can log again once the outer
// call has returned.
TEST_F(LogListenerTest, MessageLoggedInsideAListenerOnTheSameThreadIsDropped)
{
    ASSERT_TRUE(RegisterLogListener(&LoggingListener));
    PrintCapture capture;
    LogString("outer");
    std::vector<PrintedText> texts = capture.Take();
    std::vector<ListenerCall> calls = TakeListenerCalls();

    // The thread's mark is cleared afterwards: the next message gets through.
    LogString("next");
    std::vector<PrintedText> nextTexts = capture.Take();
    std::vector<ListenerCall> nextCalls = TakeListenerCalls();
    UnregisterLogListener(&LoggingListener);

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, "outer");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.rfind("outer (", 0), 0u);
    ASSERT_EQ(nextCalls.size(), 1u);
    EXPECT_EQ(nextCalls[0].message, "next");
    ASSERT_EQ(nextTexts.size(), 1u);
}

namespace
{
// exchange(true) returns the old value, so only the first main-thread call starts a worker. The
// worker's own listener call returns at the isMainThread check.
std::atomic<bool> gWorkerStarted{false};

// While the main thread is inside the log, another thread logs: the mark is per thread, so that message
// is delivered.
void ListenerThatWaitsForAWorker(const char* message, const char*, LogType, bool isMainThread)
{
    RecordingListener(message, "", kLogTypeLog, isMainThread);
    if (!isMainThread || gWorkerStarted.exchange(true))
        return;
    // Joining inside the listener keeps the main thread's log call open while the worker logs. The
    // worker's text is printed first because the main thread prints its own text only after its
    // listeners return.
    std::thread worker([] { LogString("from worker"); });
    worker.join();
}
} // namespace

TEST_F(LogListenerTest, MarkIsPerThread)
{
    gWorkerStarted = false;
    ASSERT_TRUE(RegisterLogListener(&ListenerThatWaitsForAWorker));
    PrintCapture capture;
    LogString("from main");
    std::vector<PrintedText> texts = capture.Take();
    UnregisterLogListener(&ListenerThatWaitsForAWorker);

    std::vector<ListenerCall> calls = TakeListenerCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, "from main");
    EXPECT_TRUE(calls[0].isMainThread);
    EXPECT_EQ(calls[1].message, "from worker");
    EXPECT_FALSE(calls[1].isMainThread);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text.rfind("from worker (", 0), 0u);
    EXPECT_EQ(texts[1].text.rfind("from main (", 0), 0u);
}

namespace
{
// One atomic counter per listener, indexed by its template number.
std::atomic<int> gNumberedListenerCalls[kMaxCallback + 1];
template <int N> void NumberedListener(const char*, const char*, LogType, bool)
{
    ++gNumberedListenerCalls[N];
}
template <int... N>
std::array<LogListener, sizeof...(N)> MakeNumberedListeners(std::integer_sequence<int, N...>)
{
    return {&NumberedListener<N>...};
}
} // namespace

// Registering one listener past capacity prints one refusal. Afterwards every listener is
// unregistered, the refused one included, and "after unregistering" must reach none of them.
TEST_F(LogListenerTest, SixtyFifthListenerIsRefusedWithTheEngineMessage)
{
    const std::array<LogListener, kMaxCallback + 1> listeners =
        MakeNumberedListeners(std::make_integer_sequence<int, kMaxCallback + 1>());
    for (std::atomic<int>& calls : gNumberedListenerCalls)
        calls = 0;

    PrintCapture capture;
    size_t registered = 0;
    for (size_t i = 0; i < kMaxCallback; ++i)
        registered += RegisterLogListener(listeners[i]) ? 1 : 0;
    bool lastRegistered = RegisterLogListener(listeners[kMaxCallback]);
    std::vector<PrintedText> registrationTexts = capture.Take();

    LogString("to every listener");
    for (LogListener listener : listeners)
        UnregisterLogListener(listener);
    LogString("after unregistering");

    EXPECT_EQ(registered, kMaxCallback);
    EXPECT_FALSE(lastRegistered);
    ASSERT_EQ(registrationTexts.size(), 1u);
    EXPECT_EQ(registrationTexts[0].channel, kLogChannelError);
    EXPECT_EQ(registrationTexts[0].text.rfind(std::string(kRegistrationFailed) + " (Filename: ", 0), 0u);
    // The 64 registered listeners heard the refusal message and one more; the 65th heard nothing.
    for (size_t i = 0; i < kMaxCallback; ++i)
        EXPECT_EQ(gNumberedListenerCalls[i].load(), 2) << "listener " << i;
    EXPECT_EQ(gNumberedListenerCalls[kMaxCallback].load(), 0);
}
