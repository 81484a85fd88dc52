/*
 * Exercises the Thread wrapper, the priority mapping, the main-thread checks and Semaphore, using
 * small entry functions that reach the test's stack data through the userData pointer. Each test
 * that starts a thread joins it with WaitForExit before its stack objects go out of scope.
 * WaitForExit(true) raises the quit flag that LoopUntilQuit polls, and the self-join test reads
 * the logged errors back through LogRecorder.
 */
#include "Core/Log/LogMode.h"
#include "Core/Threads/MainThread.h"
#include "Core/Threads/Semaphore.h"
#include "Core/Threads/Thread.h"
#include "ThreadsTestSupport.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

namespace
{
// Returns its argument unchanged, so the test can compare GetResult with the address it passed in.
void* ReturnUserData(void* userData)
{
    return userData;
}

// loops counts iterations, so a test can tell that the thread has really started before it checks
// its state.
struct QuitPoll
{
    Thread* thread;
    std::atomic<int> loops{0};
};

void* LoopUntilQuit(void* userData)
{
    QuitPoll* poll = static_cast<QuitPoll*>(userData);
    // Polls the quit flag every millisecond, so this thread only ends once someone signals quit.
    while (!poll->thread->IsQuitSignaled())
    {
        poll->loops.fetch_add(1);
        Thread::Sleep(0.001);
    }
    return nullptr;
}
} // namespace

TEST(Threads, RunsEntryFunctionAndReturnsItsResult)
{
    Thread thread;
    thread.SetName("TestThread");
    int value = 42;
    thread.Run(&ReturnUserData, &value);
    thread.WaitForExit(false);
    EXPECT_EQ(thread.GetResult(), &value);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_STREQ(thread.GetName(), "TestThread");
}

TEST(Threads, WaitForExitSignalsQuitToARunningThread)
{
    Thread thread;
    QuitPoll poll;
    poll.thread = &thread;
    // The fourth argument is read back below through GetProcessorMask.
    thread.Run(&LoopUntilQuit, &poll, 256 * 1024, 0x3);
    // Waits for at least one loop, so that IsRunning and IsQuitSignaled are checked against a live
    // thread.
    while (poll.loops.load() == 0)
        Thread::Sleep(0.001);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(thread.GetProcessorMask(), 0x3u);
    // Passing true signals quit before joining; without it LoopUntilQuit would never return and
    // the join would block forever.
    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
}

namespace
{
struct SelfJoin
{
    Thread* thread;
};

// The thread calls WaitForExit on its own Thread object; that join fails and logs the two error
// messages the test looks for.
void* JoinSelf(void* userData)
{
    SelfJoin* join = static_cast<SelfJoin*>(userData);
    join->thread->WaitForExit(false);
    return nullptr;
}
} // namespace

TEST(Threads, JoiningItselfLogsTheJoinMessages)
{
    ThreadsTest::LogRecorder recorder;
    Thread thread;
    thread.SetName("Joiner");
    SelfJoin join{&thread};
    thread.Run(&JoinSelf, &join);
    // The failed self-join leaves the thread joinable: this join must still succeed.
    while (thread.IsRunning())
        Thread::Sleep(0.001);
    thread.WaitForExit(false);
    std::vector<ThreadsTest::LoggedMessage> messages = recorder.Take();
    bool sawSelfJoin = false;
    bool sawJoinError = false;
    for (const ThreadsTest::LoggedMessage& message : messages)
    {
        if (message.text.find("***Thread 'Joiner' tried to join itself!***") != std::string::npos &&
            (message.mode & kLogModeError))
            sawSelfJoin = true;
        if (message.text.find("Error joining threads: ") != std::string::npos &&
            (message.mode & kLogModeError))
            sawJoinError = true;
    }
    EXPECT_TRUE(sawSelfJoin);
    EXPECT_TRUE(sawJoinError);
}

TEST(Threads, PriorityMappingUsesThePolicyRange)
{
    // With a range of -20 to 30, high takes the maximum 30, normal gives 0, below normal gives -10
    // (halfway between the minimum and 0), and low, like the value 3, takes the minimum -20.
    EXPECT_EQ(MapThreadPriority(kHighPriority, -20, 30), 30);
    EXPECT_EQ(MapThreadPriority(kNormalPriority, -20, 30), 0);
    EXPECT_EQ(MapThreadPriority(kBelowNormalPriority, -20, 30), -10);
    EXPECT_EQ(MapThreadPriority(kLowPriority, -20, 30), -20);
    EXPECT_EQ(MapThreadPriority(3, -20, 30), -20);
}

TEST(Threads, SetPriorityIsStoredAndAppliedToARunningThread)
{
    Thread thread;
    QuitPoll poll;
    poll.thread = &thread;
    // The low priority is only stored, because no thread runs yet; the high priority is set after
    // Run, while the thread is live.
    thread.SetPriority(kLowPriority);
    thread.Run(&LoopUntilQuit, &poll);
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(thread.GetPriority(), kHighPriority);
    thread.WaitForExit(true);
}

TEST(Threads, SleepWaitsAtLeastTheGivenTime)
{
    auto start = std::chrono::steady_clock::now();
    // Asks for 20.5 ms but checks for only 20 ms, which leaves half a millisecond of slack in the
    // comparison.
    Thread::Sleep(0.0205);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.020);
    Thread::Sleep(0); // yields
}

TEST(Threads, CurrentThreadChecks)
{
    // Marks the test's own thread as the main one, so the checks below are made relative to it.
    SetMainThread();
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    Thread thread;
    EXPECT_FALSE(thread.IsCurrentThread());
    struct Result
    {
        Thread* thread;
        bool isCurrent = false;
        // Both flags start at the opposite of the expected result, so the test fails if the lambda
        // never writes them.
        bool isMain = true;
    } result{&thread};
    thread.Run(
        [](void* userData) -> void*
        {
            Result* r = static_cast<Result*>(userData);
            r->isCurrent = r->thread->IsCurrentThread();
            r->isMain = Thread::CurrentThreadIsMainThread();
            return nullptr;
        },
        &result);
    thread.WaitForExit(false);
    EXPECT_TRUE(result.isCurrent);
    EXPECT_FALSE(result.isMain);
}

TEST(Threads, SemaphoreCountsSignals)
{
    Semaphore semaphore;
    // A new semaphore holds no signals, so TryWait returns false without blocking.
    EXPECT_FALSE(semaphore.TryWait());
    semaphore.Signal();
    semaphore.Signal();
    // Two signals: TryWait takes one, and WaitForSignal takes the other without blocking, which
    // leaves the count at zero.
    EXPECT_TRUE(semaphore.TryWait());
    semaphore.WaitForSignal();
    EXPECT_FALSE(semaphore.TryWait());
}

TEST(Threads, SemaphoreWakesAWaitingThread)
{
    struct Shared
    {
        Semaphore ready;
        Semaphore go;
        std::atomic<bool> woke{false};
    } shared;
    Thread thread;
    thread.Run(
        [](void* userData) -> void*
        {
            Shared* s = static_cast<Shared*>(userData);
            s->ready.Signal();
            s->go.WaitForSignal();
            s->woke.store(true);
            return nullptr;
        },
        &shared);
    // The ready handshake shows the worker has reached its wait on go; the 10 ms sleep gives it
    // time to block there before the test checks that woke is still false.
    shared.ready.WaitForSignal();
    Thread::Sleep(0.01);
    EXPECT_FALSE(shared.woke.load());
    shared.go.Signal();
    thread.WaitForExit(false);
    EXPECT_TRUE(shared.woke.load());
}
