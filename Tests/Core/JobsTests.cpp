/*
 * Exercises the job system. It covers the worker-count and range-splitting arithmetic, single,
 * for-each and multiple jobs scheduled into fences, waits and done checks, dependencies between
 * groups, jobs that run only on the main thread, batch dispatchers, fence lists, and private
 * queues with their free lists. Most tests use a fixture that creates the process-wide queue with
 * three workers or with none. With no workers, jobs run only when a thread waits or calls
 * ExecuteOneJob, which makes the order of execution fixed enough to assert. Gate holds a job in
 * the middle of running, and EventLog records the order in which jobs actually ran.
 */
#include "Core/Jobs/JobBatchDispatcher.h"
#include "Core/Jobs/JobFenceList.h"
#include "Core/Jobs/JobFreeLists.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Threads/MainThread.h"
#include "Core/Threads/Thread.h"
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace
{
// Starts the process-wide queue with a fixed worker count and tears it down after the test.
template <int kWorkers> class JobSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test thread is marked as the main thread first, so main-thread jobs scheduled later
        // run on it when it waits or calls ExecuteMainThreadJob.
        SetMainThread();
        CreateJobSystem(kWorkers);
        ASSERT_NE(GetJobQueue(), nullptr);
    }
    // Each test gets a freshly created process-wide queue, and the queue is destroyed after the
    // test.
    void TearDown() override { DestroyJobSystem(); }
};

using Jobs = JobSystemFixture<3>;
using JobsWithoutWorkers = JobSystemFixture<0>;

void Increment(void* counter)
{
    // The user data must point at a std::atomic<int>; the increment is atomic because workers may
    // run several of these jobs at once.
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

// Records the order in which things happened, from any thread.
struct EventLog
{
    // The lock guards events, because jobs on workers and the test thread add to the log
    // concurrently.
    std::mutex lock;
    std::vector<int> events;

    void Add(int event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }
    std::vector<int> Take()
    {
        // Returns a copy, so the test can look at the order so far while jobs go on adding to the
        // log.
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

// Gate: a job that calls Wait sets entered and then sleeps in 0.5 ms steps until open is set.
// Tests poll entered to know the job is running and set open to let it finish.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};

    void Wait()
    {
        entered.store(true);
        while (!open.load())
            Thread::Sleep(0.0005);
    }
};

struct Recorded
{
    EventLog* log;
    int event;
    // A null gate means RecordEvent logs its event at once without waiting.
    Gate* gate = nullptr;
};

void RecordEvent(void* userData)
{
    Recorded* recorded = static_cast<Recorded*>(userData);
    if (recorded->gate != nullptr)
        recorded->gate->Wait();
    recorded->log->Add(recorded->event);
}
} // namespace

TEST(JobsRules, WorkerCountIsOnlineProcessorsMinusOneUpTo128)
{
    // Processors minus one, clamped to 0..128: 1 or fewer gives 0, 2 gives 1, 8 gives 7, and 129
    // or 500 give 128.
    EXPECT_EQ(CalculateJobWorkerCount(0), 0u);
    EXPECT_EQ(CalculateJobWorkerCount(-1), 0u);
    EXPECT_EQ(CalculateJobWorkerCount(1), 0u);
    EXPECT_EQ(CalculateJobWorkerCount(2), 1u);
    EXPECT_EQ(CalculateJobWorkerCount(8), 7u);
    EXPECT_EQ(CalculateJobWorkerCount(129), 128u);
    EXPECT_EQ(CalculateJobWorkerCount(500), 128u);
}

TEST(JobsRules, CalculateJobCount)
{
    // The cases bound the result: 25 items at 10 per job give 3 (25 / 10 rounded up), 5 items with
    // a minimum of 0 give 5, 20 workers give no more than 16, and no workers give a single job.
    EXPECT_EQ(CalculateJobCountForWorkers(1000, 10, 3), 8u);
    EXPECT_EQ(CalculateJobCountForWorkers(1000, 10, 20), 16u);
    EXPECT_EQ(CalculateJobCountForWorkers(1000, 10, 0), 1u);
    EXPECT_EQ(CalculateJobCountForWorkers(25, 10, 20), 3u);
    EXPECT_EQ(CalculateJobCountForWorkers(5, 0, 20), 5u);
}

TEST(JobsRules, ConfigureRanges)
{
    JobRange ranges[kMaxJobRanges];
    // Worked: 10 indices with at least 4 per range and 1 worker make 3 ranges, 0..3, 4..7 and
    // 8..9; every range also records the total of 3.
    ASSERT_EQ(ConfigureRangesForWorkers(ranges, 10, 4, 1), 3u);
    EXPECT_EQ(ranges[0].firstIndex, 0u);
    EXPECT_EQ(ranges[0].indexCount, 4u);
    EXPECT_EQ(ranges[1].firstIndex, 4u);
    EXPECT_EQ(ranges[1].indexCount, 4u);
    EXPECT_EQ(ranges[2].firstIndex, 8u);
    EXPECT_EQ(ranges[2].indexCount, 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ranges[i].rangeCount, 3u);

    // With no workers, all 10 indices go into one range.
    ASSERT_EQ(ConfigureRangesForWorkers(ranges, 10, 4, 0), 1u);
    EXPECT_EQ(ranges[0].firstIndex, 0u);
    EXPECT_EQ(ranges[0].indexCount, 10u);

    // Every index is covered exactly once, in at most 16 ranges.
    uint32_t count = ConfigureRangesForWorkers(ranges, 1000003, 7, 64);
    EXPECT_LE(count, kMaxJobRanges);
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(ranges[i].firstIndex, next);
        next += ranges[i].indexCount;
    }
    EXPECT_EQ(next, 1000003u);
    // Zero indices produce zero ranges.
    EXPECT_EQ(ConfigureRangesForWorkers(ranges, 0, 4, 3), 0u);
}

TEST_F(Jobs, ProcessWideQueueHasItsWorkers)
{
    EXPECT_EQ(GetWorkerCount(), 3u);
    EXPECT_STREQ(GetJobQueue()->GetName(), "Plorn Job System");
    EXPECT_STREQ(GetJobQueue()->GetThreadName(), "Worker Thread");
    // CalculateJobCount uses the process-wide worker count, so with 3 workers it matches
    // CalculateJobCountForWorkers(1000, 10, 3), which is 8.
    EXPECT_EQ(CalculateJobCount(1000, 10), 8u);
    // Changing the worker priority and setting it back must succeed while the workers are running.
    SetWorkerPriority(kBelowNormalPriority);
    SetWorkerPriority(kNormalPriority);
}

TEST_F(Jobs, ScheduledJobRunsAndSyncClearsTheFence)
{
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter);
    // Scheduling gives the fence a group; SyncFence waits for the job, clears the group to null,
    // and a cleared fence counts as done.
    EXPECT_NE(fence.group, nullptr);
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_EQ(fence.group, nullptr);
    EXPECT_TRUE(IsFenceDone(fence));
}

TEST_F(Jobs, EmptyAndClearedFencesAreDone)
{
    // A default fence has no group, so it is done and waiting on it does nothing.
    JobFence never;
    EXPECT_TRUE(IsFenceDone(never));
    SyncFence(never);
    EXPECT_EQ(never.group, nullptr);
    EXPECT_TRUE(IsFenceDone(GetJobQueue()->GetEmptyFence()));
}

TEST_F(Jobs, FenceOfAFinishedGroupStaysDoneWhenTheGroupIsReused)
{
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter);
    // The copy keeps the group and version of the finished work after SyncFence clears the
    // original.
    JobFence old = fence;
    SyncFence(fence);
    EXPECT_TRUE(IsFenceDone(old));
    // Each round may get the same group object back from the recycled groups; the stale copy must
    // still read as done every time.
    for (int i = 0; i < 200; ++i)
    {
        ScheduleJob(fence, &Increment, &counter); // waits for the previous one first
        EXPECT_TRUE(IsFenceDone(old));
    }
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 201);
    EXPECT_TRUE(IsFenceDone(old));
}

TEST_F(Jobs, SchedulingIntoAPendingFenceWaitsForItFirst)
{
    Gate gate;
    EventLog log;
    Recorded first{&log, 1, &gate};
    Recorded second{&log, 2};
    JobFence fence;
    // The first job is held at the gate. The second ScheduleJob into the same fence blocks until
    // the first job finishes, and a separate thread opens the gate after 20 ms so that this block
    // can end. Event 1 must therefore already be in the log when ScheduleJob returns.
    ScheduleJob(fence, &RecordEvent, &first);
    while (!gate.entered.load())
        Thread::Sleep(0.0005);
    std::thread opener(
        [&]
        {
            Thread::Sleep(0.02);
            gate.open.store(true);
        });
    ScheduleJob(fence, &RecordEvent, &second);
    std::vector<int> seen = log.Take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], 1);
    SyncFence(fence);
    opener.join();
    EXPECT_EQ(log.Take(), std::vector<int>({1, 2}));
}

namespace
{
struct ForEachData
{
    // Only indices 0 to 2 can be used, since calls has three entries. A callsSeenByCompletion of
    // -1 means the completion has not run.
    std::atomic<int> calls[3];
    std::atomic<int> completions{0};
    std::atomic<int> callsSeenByCompletion{-1};
    Gate* completionGate = nullptr;
};

void ForEachBody(void* userData, uint32_t index)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    data->calls[index].fetch_add(1);
}

void ForEachCompletion(void* userData)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    // The sum taken in the completion shows that every index call had already happened when the
    // completion ran.
    data->callsSeenByCompletion.store(data->calls[0].load() + data->calls[1].load() + data->calls[2].load());
    if (data->completionGate != nullptr)
        data->completionGate->Wait();
    data->completions.fetch_add(1);
}
} // namespace

TEST_F(Jobs, ForEachCallsEveryIndexThenTheCompletionOnceAndIsDoneOnlyAfterIt)
{
    Gate gate;
    ForEachData data;
    for (std::atomic<int>& call : data.calls)
        call.store(0);
    data.completionGate = &gate;
    JobFence fence;
    ScheduleJobForEach(fence, &ForEachBody, &data, 3, &ForEachCompletion);
    // The completion is held at the gate, so the fence must not be done yet: a for-each counts as
    // done only after its completion has returned.
    while (!gate.entered.load())
        Thread::Sleep(0.0005);
    EXPECT_FALSE(IsFenceDone(fence));
    gate.open.store(true);
    SyncFence(fence);
    for (std::atomic<int>& call : data.calls)
        EXPECT_EQ(call.load(), 1);
    EXPECT_EQ(data.callsSeenByCompletion.load(), 3);
    EXPECT_EQ(data.completions.load(), 1);
}

TEST_F(Jobs, ForEachWithoutIndicesStillRunsTheCompletion)
{
    ForEachData data;
    JobFence fence;
    // Zero indices still run the completion once, and it sees a sum of zero.
    ScheduleJobForEach(fence, &ForEachBody, &data, 0, &ForEachCompletion);
    SyncFence(fence);
    EXPECT_EQ(data.completions.load(), 1);
    EXPECT_EQ(data.callsSeenByCompletion.load(), 0);
}

TEST_F(Jobs, MultipleJobsRunOnceEachAndCountZeroLeavesTheFence)
{
    std::atomic<int> counters[5];
    JobDescription jobs[5];
    for (int i = 0; i < 5; ++i)
    {
        counters[i].store(0);
        jobs[i] = {&Increment, &counters[i]};
    }
    JobFence fence;
    ScheduleMultipleJobs(fence, jobs, 5);
    // Scheduling zero jobs leaves the fence as it was, with the same group and version, so the
    // five jobs can still be waited for through it.
    JobFence kept = fence;
    ScheduleMultipleJobs(fence, jobs, 0);
    EXPECT_EQ(fence.group, kept.group);
    EXPECT_EQ(fence.version, kept.version);
    SyncFence(fence);
    for (std::atomic<int>& counter : counters)
        EXPECT_EQ(counter.load(), 1);
}

// The dependent group waits in the dependency's waiting list until the dependency finishes.
TEST_F(Jobs, DependentGroupStartsOnlyAfterItsDependency)
{
    // The dependency must be kept both for queued scheduling and for direct scheduling.
    for (int mode : {kJobScheduleQueued, kJobScheduleDirect})
    {
        Gate gate;
        EventLog log;
        Recorded first{&log, 1, &gate};
        Recorded second{&log, 2};
        JobFence a, b;
        ScheduleJob(a, &RecordEvent, &first, mode);
        ScheduleJobDepends(b, &RecordEvent, &second, a, mode);
        while (!gate.entered.load())
            Thread::Sleep(0.0005);
        // The extra 10 ms gives a worker time to start b wrongly; the log must stay empty while a
        // is held.
        Thread::Sleep(0.01);
        EXPECT_TRUE(log.Take().empty());
        EXPECT_FALSE(IsFenceDone(b));
        gate.open.store(true);
        SyncFence(b);
        EXPECT_EQ(log.Take(), std::vector<int>({1, 2}));
        // a is done once b has finished, but its fence still holds the group until SyncFence
        // clears it.
        EXPECT_TRUE(IsFenceDone(a));
        SyncFence(a);
    }
}

TEST_F(Jobs, DependencyOnANotStartedGroupIsTakenAlongTheChain)
{
    // a ← b ← c, all scheduled before any worker could look at them; waiting for c runs all three in order.
    EventLog log;
    Recorded ra{&log, 1}, rb{&log, 2}, rc{&log, 3};
    JobFence a, b, c;
    // The manual dispatcher only collects a and b, and c is scheduled directly on b, so nothing of
    // the chain has been handed to the queue when c is waited for.
    JobBatchDispatcher dispatcher(JobBatchDispatcher::kKickManually);
    dispatcher.ScheduleJob(a, &RecordEvent, &ra);
    dispatcher.ScheduleJob(b, &RecordEvent, &rb, a);
    ScheduleJobDepends(c, &RecordEvent, &rc, b, kJobScheduleDirect);
    SyncFence(c);
    EXPECT_EQ(log.Take(), std::vector<int>({1, 2, 3}));
    // The kick afterwards hands over groups whose jobs have already run, and the following waits
    // must not run them again.
    dispatcher.KickJobs();
    SyncFence(a);
    SyncFence(b);
}

TEST_F(Jobs, MainThreadJobsRunOnlyOnTheMainThread)
{
    std::atomic<int> counter{0};
    std::atomic<bool> onMain{false};
    struct Data
    {
        std::atomic<int>* counter;
        std::atomic<bool>* onMain;
    } data{&counter, &onMain};
    // A lambda without captures converts to JobFunc; it records whether it ran on the thread that
    // SetMainThread marked.
    JobFunc job = [](void* userData)
    {
        Data* d = static_cast<Data*>(userData);
        d->onMain->store(CurrentThreadIsMainThread());
        d->counter->fetch_add(1);
    };
    JobFence fence;
    ScheduleJob(fence, job, &data, kJobScheduleMainThread);
    // The 20 ms give the workers time; they must not pick up a main-thread job.
    Thread::Sleep(0.02);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_FALSE(IsFenceDone(fence));
    EXPECT_TRUE(ExecuteMainThreadJob());
    EXPECT_EQ(counter.load(), 1);
    EXPECT_TRUE(onMain.load());
    EXPECT_TRUE(IsFenceDone(fence));
    // With no main-thread job queued, the call returns false.
    EXPECT_FALSE(ExecuteMainThreadJob());

    // Waiting on the main thread runs it too.
    ScheduleJob(fence, job, &data, kJobScheduleMainThread);
    // Waiting on the main thread runs the queued main-thread job itself, so the wait does not
    // block forever.
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 2);
}

TEST_F(Jobs, GroupDependingOnAMainThreadGroupWaitsForTheMainThread)
{
    EventLog log;
    Recorded ra{&log, 1}, rb{&log, 2};
    JobFence a, b;
    ScheduleJob(a, &RecordEvent, &ra, kJobScheduleMainThread);
    // b depends on a main-thread group, so no worker can start b until the main thread has run a.
    ScheduleJobDepends(b, &RecordEvent, &rb, a);
    Thread::Sleep(0.02);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(ExecuteMainThreadJob());
    SyncFence(b);
    EXPECT_EQ(log.Take(), std::vector<int>({1, 2}));
    SyncFence(a);
}

TEST_F(Jobs, ForEachOnTheMainThreadRunsAllIndicesThere)
{
    ForEachData data;
    for (std::atomic<int>& call : data.calls)
        call.store(0);
    JobFence fence;
    // JobFence() passes an empty dependency, so the for-each can start at once.
    ScheduleJobForEach(fence, &ForEachBody, &data, 3, &ForEachCompletion, JobFence(), kJobScheduleMainThread);
    EXPECT_TRUE(ExecuteMainThreadJob());
    EXPECT_TRUE(IsFenceDone(fence));
    EXPECT_EQ(data.completions.load(), 1);
    EXPECT_EQ(data.callsSeenByCompletion.load(), 3);
}

TEST_F(Jobs, WorkerThreadWaitingOnAFenceHelpsInsteadOfSleeping)
{
    struct Outer
    {
        std::atomic<int> inner{0};
        std::atomic<int> done{0};
    } outer;
    // Each of the 6 outer jobs schedules 8 inner jobs and waits for them. With only 3 workers,
    // every worker could be busy with an outer job, and the waits finish only because a waiting
    // worker runs queued jobs; the totals are 6 and 6 * 8 = 48.
    JobFunc outerJob = [](void* userData)
    {
        Outer* o = static_cast<Outer*>(userData);
        JobFence fences[8];
        for (JobFence& fence : fences)
            ScheduleJob(fence, &Increment, &o->inner);
        for (JobFence& fence : fences)
            SyncFence(fence);
        o->done.fetch_add(1);
    };
    JobFence fences[6];
    for (JobFence& fence : fences)
        ScheduleJob(fence, outerJob, &outer);
    for (JobFence& fence : fences)
        SyncFence(fence);
    EXPECT_EQ(outer.done.load(), 6);
    EXPECT_EQ(outer.inner.load(), 48);
}

TEST_F(JobsWithoutWorkers, JobsRunWhenWaitedForAndWaitingMovesOneMoreGroup)
{
    EXPECT_EQ(GetWorkerCount(), 0u);
    // With no workers, CalculateJobCount gives a single job.
    EXPECT_EQ(CalculateJobCount(1000, 10), 1u);
    std::atomic<int> a{0}, b{0}, c{0};
    JobFence fa, fb, fc;
    ScheduleJob(fa, &Increment, &a);
    ScheduleJob(fb, &Increment, &b);
    ScheduleJob(fc, &Increment, &c);
    Thread::Sleep(0.01);
    // Nothing runs after scheduling alone, because without workers only waits and explicit calls
    // run jobs.
    EXPECT_EQ(a.load() + b.load() + c.load(), 0);
    SyncFence(fa);
    EXPECT_EQ(a.load(), 1);
    EXPECT_EQ(b.load(), 0);
    // b was moved to the ready stack by that wait: one call runs it.
    EXPECT_TRUE(ExecuteOneJob());
    EXPECT_EQ(b.load(), 1);
    EXPECT_TRUE(IsFenceDone(fb));
    EXPECT_TRUE(ExecuteOneJob()); // expands c and runs its job
    EXPECT_EQ(c.load(), 1);
    // Once the last job has run, the call reports that nothing is left; fb and fc still hold
    // groups until they are waited for.
    EXPECT_FALSE(ExecuteOneJob());
    SyncFence(fb);
    SyncFence(fc);
}

// The head keeps the tag modulo 2^20; a fence must stay done however often its group is reused, also when
// the group's head tag comes round to the fence's values again.
TEST_F(JobsWithoutWorkers, FenceStaysDoneAcrossTagWrapOfItsGroup)
{
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter);
    JobFence old = fence;
    SyncFence(fence);
    uint32_t sameGroup = 0;
    uint32_t seenPending = 0;
    // Worked: kRounds is 524288 + 65536 = 589824, more than half of the 2^20 tag range, and the
    // first check asks for more than 2^19 uses of the same group.
    constexpr uint32_t kRounds = (1u << 19) + (1u << 16);
    for (uint32_t i = 0; i < kRounds; ++i)
    {
        ScheduleJob(fence, &Increment, &counter);
        sameGroup += fence.group == old.group;
        // Any round in which the stale fence looked pending is counted; the test expects none.
        seenPending += !IsFenceDone(old);
        SyncFence(fence);
    }
    EXPECT_GT(sameGroup, 1u << 19); // the group object went round the whole tag range
    EXPECT_EQ(seenPending, 0u);
    // The counter holds every round plus the first job scheduled before the loop.
    EXPECT_EQ(counter.load(), int(kRounds) + 1);
}

TEST_F(JobsWithoutWorkers, ReadyStackRunsChainsInOrderNewestChainFirst)
{
    EventLog log;
    Recorded r[6] = {{&log, 0}, {&log, 1}, {&log, 2}, {&log, 10}, {&log, 11}, {&log, 12}};
    JobDescription first[3] = {{&RecordEvent, &r[0]}, {&RecordEvent, &r[1]}, {&RecordEvent, &r[2]}};
    JobDescription second[3] = {{&RecordEvent, &r[3]}, {&RecordEvent, &r[4]}, {&RecordEvent, &r[5]}};
    JobFence f1, f2;
    // Direct scheduling pushes each batch onto the ready stack. The second batch is pushed last
    // and so runs first, while the jobs within a batch keep their order.
    ScheduleMultipleJobs(f1, first, 3, kJobScheduleDirect);
    ScheduleMultipleJobs(f2, second, 3, kJobScheduleDirect);
    while (ExecuteOneJob())
    {
    }
    EXPECT_EQ(log.Take(), std::vector<int>({10, 11, 12, 0, 1, 2}));
    EXPECT_TRUE(IsFenceDone(f1));
    EXPECT_TRUE(IsFenceDone(f2));
}

TEST_F(JobsWithoutWorkers, WaitingRunsTheWholeDependencyChain)
{
    EventLog log;
    Recorded r1{&log, 1}, r2{&log, 2}, r3{&log, 3};
    JobFence a, b, c;
    ScheduleJob(a, &RecordEvent, &r1);
    ScheduleJobDepends(b, &RecordEvent, &r2, a);
    ScheduleJobDepends(c, &RecordEvent, &r3, b);
    SyncFence(c);
    EXPECT_EQ(log.Take(), std::vector<int>({1, 2, 3}));
    SyncFence(a);
    SyncFence(b);
    // Draining afterwards must find nothing left that could still run out of order or leak.
    while (ExecuteOneJob())
    {
    }
}

TEST_F(JobsWithoutWorkers, BatchDispatcherHandsGroupsOverAtTheThreshold)
{
    std::atomic<int> counter{0};
    std::vector<JobFence> fences(64);
    {
        // The threshold is 64: the first 63 jobs stay collected and cannot be seen by
        // ExecuteOneJob, and the 64th hands all 64 over at once and resets the count to 0.
        JobBatchDispatcher dispatcher(64);
        for (int i = 0; i < 63; ++i)
            dispatcher.ScheduleJob(fences[i], &Increment, &counter);
        EXPECT_EQ(dispatcher.GetCollectedCount(), 63u);
        EXPECT_FALSE(ExecuteOneJob()); // nothing handed over yet
        dispatcher.ScheduleJob(fences[63], &Increment, &counter);
        EXPECT_EQ(dispatcher.GetCollectedCount(), 0u);
        int ran = 0;
        while (ExecuteOneJob())
            ++ran;
        EXPECT_EQ(ran, 64);
        EXPECT_EQ(counter.load(), 64);
    }
    // Every fence is done after the dispatcher is destroyed at the end of the block.
    for (JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
}

TEST_F(JobsWithoutWorkers, ManualDispatcherKicksOnlyWhenToldOrDestroyed)
{
    std::atomic<int> counter{0};
    JobFence a, b, c;
    {
        JobBatchDispatcher dispatcher(JobBatchDispatcher::kKickManually);
        ForEachData data;
        for (std::atomic<int>& call : data.calls)
            call.store(0);
        dispatcher.ScheduleJob(a, &Increment, &counter);
        dispatcher.ScheduleJobForEach(b, &ForEachBody, &data, 3, &ForEachCompletion);
        // The collected count is 4 here, the single job plus the three for-each indices.
        EXPECT_EQ(dispatcher.GetCollectedCount(), 4u);
        EXPECT_FALSE(ExecuteOneJob());
        dispatcher.KickJobs();
        EXPECT_EQ(dispatcher.GetCollectedCount(), 0u);
        SyncFence(b);
        EXPECT_EQ(data.completions.load(), 1);
        SyncFence(a);
        EXPECT_EQ(counter.load(), 1);

        dispatcher.ScheduleJob(c, &Increment, &counter);
        // c is only collected, so there is nothing to run until the dispatcher goes out of scope.
        EXPECT_FALSE(ExecuteOneJob());
    }
    // Destroying the dispatcher kicked the last group.
    EXPECT_TRUE(ExecuteOneJob());
    EXPECT_EQ(counter.load(), 2);
    SyncFence(c);
}

TEST_F(JobsWithoutWorkers, WaitingForACollectedGroupBeforeTheKickRunsIt)
{
    std::atomic<int> counter{0};
    JobFence fence;
    JobBatchDispatcher dispatcher(JobBatchDispatcher::kKickManually);
    dispatcher.ScheduleJob(fence, &Increment, &counter);
    // Waiting on a fence whose group is still collected runs its job before any kick.
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 1);
    dispatcher.KickJobs();
    // Expanding finds the jobs taken and only lets go of the group (a leak checker sees it otherwise).
    EXPECT_FALSE(ExecuteOneJob());
    EXPECT_EQ(counter.load(), 1);
}

TEST_F(Jobs, PerWorkerDispatcherThresholdIsTheWorkerCount)
{
    JobBatchDispatcher dispatcher(JobBatchDispatcher::kKickPerWorker);
    // The per-worker mode takes its threshold from the worker count, 3 in this fixture.
    EXPECT_EQ(dispatcher.GetKickThreshold(), 3);
}

TEST_F(Jobs, FenceListWaitsForEveryGroup)
{
    ForEachData data[3];
    for (ForEachData& d : data)
        for (std::atomic<int>& call : d.calls)
            call.store(0);
    JobFenceList list;
    // Create sets the capacity. Each AddJobForEach adds one entry, and after Schedule the list's
    // single fence covers all of them.
    list.Create(3);
    EXPECT_EQ(list.GetCapacity(), 3u);
    for (ForEachData& d : data)
        list.AddJobForEach(&ForEachBody, &d, 3, &ForEachCompletion);
    EXPECT_EQ(list.GetCount(), 3u);
    list.Schedule();
    SyncFence(list.GetFence());
    for (ForEachData& d : data)
    {
        EXPECT_EQ(d.completions.load(), 1);
        for (std::atomic<int>& call : d.calls)
            EXPECT_EQ(call.load(), 1);
    }
    JobFenceList none;
    // An empty list is scheduled with nothing to run, and its fence reads as done.
    none.Create(0);
    EXPECT_EQ(none.GetCapacity(), 0u);
    none.Schedule();
    EXPECT_TRUE(IsFenceDone(none.GetFence()));
}

TEST(JobsQueue, StopWhenIdleRunsLeftoverWorkAndMainThreadGroups)
{
    SetMainThread();
    // A private queue with two workers is used instead of the process-wide one, so SetMainThread
    // is called directly because no fixture does it here.
    JobQueue* queue = CreateJobQueue(2, "Background Workers", "BackgroundWorker", kLowPriority, 42);
    std::atomic<int> counter{0};
    std::atomic<int> mainCounter{0};
    JobFence fences[100];
    for (JobFence& fence : fences)
        queue->ScheduleJob(fence, &Increment, &counter);
    JobFence mainFence;
    queue->ScheduleJob(mainFence, &Increment, &mainCounter, kJobScheduleMainThread);
    // Stop with kQuitWhenIdle returns only after all leftover work has run, including the
    // main-thread group, so both counters are final.
    queue->Stop(JobQueue::kQuitWhenIdle);
    // The groups went back to the allocator with the last queue: only the counters can be looked at.
    EXPECT_EQ(counter.load(), 100);
    EXPECT_EQ(mainCounter.load(), 1);
    DestroyJobQueue(queue);
}

TEST(JobsQueue, NodesAndGroupsAreRecycledAndReleasedWithTheLastQueue)
{
    SetMainThread();
    // A private queue without workers runs every job on this thread, so the free-list counts can
    // be read without other threads changing them.
    JobQueue* queue = CreateJobQueue(0, "Private", "Worker Thread", kNormalPriority, 8);
    std::atomic<int> counter{0};
    JobFence fence;
    queue->ScheduleJobForEach(
        fence, [](void* c, uint32_t) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &counter, 10,
        nullptr, JobFence());
    queue->SyncFence(fence);
    while (queue->ExecuteOneJob())
    {
    }
    EXPECT_EQ(counter.load(), 10);
    // At least one free node per index, 10 in all, and at least one free group remain after the
    // first run.
    size_t nodes = CountFreeJobNodes();
    EXPECT_GE(nodes, 10u);
    size_t groups = CountFreeJobGroups();
    EXPECT_GE(groups, 1u);
    // The same work again takes everything from the free lists.
    queue->ScheduleJobForEach(
        fence, [](void* c, uint32_t) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &counter, 10,
        nullptr, JobFence());
    // The identical second schedule takes exactly 10 nodes from the free list, one for each index.
    EXPECT_EQ(CountFreeJobNodes(), nodes - 10);
    queue->SyncFence(fence);
    while (queue->ExecuteOneJob())
    {
    }
    // Once the work has run and been drained, both free lists are back to their earlier sizes.
    EXPECT_EQ(CountFreeJobNodes(), nodes);
    EXPECT_EQ(CountFreeJobGroups(), groups);
    DestroyJobQueue(queue);
    // Destroying the only queue releases both free lists completely.
    EXPECT_EQ(CountFreeJobNodes(), 0u);
    EXPECT_EQ(CountFreeJobGroups(), 0u);
}
