// Many threads schedule, wait and chain work through the job system at once for a fixed time; every piece
// of work must run exactly once and never before the work it depends on. Meant to run clean under
// ThreadSanitizer as well.
#include "Core/Jobs/JobBatchDispatcher.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Threads/MainThread.h"
#include "Core/Threads/Thread.h"
#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct Work
{
    // count is how many index calls a for-each must make (1 for a single job); executed counts the
    // calls made, and finished is set last by the single job or by the completion.
    uint32_t count = 1;
    // Work that must be finished before any call on this one starts; null means there is no
    // dependency.
    Work* dependsOn = nullptr;
    std::atomic<uint32_t> executed{0};
    std::atomic<bool> finished{false};
};

// Every broken rule on any thread adds one; the run expects zero.
std::atomic<int> gViolations{0};

void CheckDependency(const Work* work)
{
    // Only finished is checked, and it is stored last, so reading true means all of the
    // dependency's work has already run.
    if (work->dependsOn != nullptr && !work->dependsOn->finished.load())
        gViolations.fetch_add(1);
}

void RunSingle(void* userData)
{
    Work* work = static_cast<Work*>(userData);
    CheckDependency(work);
    // fetch_add returns the old value, so a second run of the same single job sees 1 and counts a
    // violation.
    if (work->executed.fetch_add(1) != 0)
        gViolations.fetch_add(1);
    work->finished.store(true);
}

void RunIndex(void* userData, uint32_t index)
{
    Work* work = static_cast<Work*>(userData);
    CheckDependency(work);
    // An index call past count, or one made after the completion has set finished, is a violation.
    if (index >= work->count || work->finished.load())
        gViolations.fetch_add(1);
    work->executed.fetch_add(1);
}

void Complete(void* userData)
{
    Work* work = static_cast<Work*>(userData);
    // The completion must come after all count index calls.
    if (work->executed.load() != work->count)
        gViolations.fetch_add(1);
    work->finished.store(true);
}

// Fences other threads may depend on or wait for.
struct SharedFences
{
    // Guards fences, works and next, since any stress thread may publish or pick at any time.
    std::mutex lock;
    JobFence fences[16];
    Work* works[16] = {};
    // Counts every publication ever made, not just the filled slots.
    uint32_t next = 0;

    void Publish(const JobFence& fence, Work* work)
    {
        std::lock_guard<std::mutex> guard(lock);
        // After 16 publications the oldest slot is overwritten.
        fences[next % 16] = fence;
        works[next % 16] = work;
        ++next;
    }
    bool Pick(uint32_t random, JobFence& fence, Work*& work)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (next == 0)
            return false;
        // Only filled slots are chosen: with next = 3 the slot is random % 3, and once 16 or more
        // have been published any of the 16 can be picked.
        uint32_t slot = random % std::min<uint32_t>(next, 16);
        fence = fences[slot];
        work = works[slot];
        return true;
    }
};

struct StressThread
{
    // A deque keeps the address of each Work valid while new ones are added, and jobs and other
    // threads hold those addresses.
    std::deque<Work> works;
    // Eight fences reused in turn, each paired with the Work last scheduled into it.
    JobFence recent[8];
    Work* recentWork[8] = {};
    uint32_t scheduled = 0;
};

void StressLoop(StressThread& self, SharedFences& shared, uint32_t seed, double seconds, bool mainThread)
{
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The dispatcher hands its collected work over once 8 jobs have been gathered.
    JobBatchDispatcher dispatcher(8);
    uint32_t iteration = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        ++iteration;
        // The slot picks which of this thread's eight fences this iteration uses, and choice picks
        // what to do with it.
        uint32_t slot = random() % 8;
        uint32_t choice = random() % 100;
        JobFence& fence = self.recent[slot];

        // Choose a dependency: none, one of ours, or one published by another thread.
        JobFence dependency;
        Work* dependencyWork = nullptr;
        uint32_t dependencyChoice = random() % 4;
        // Depending on the neighbouring slot, never the slot being scheduled into, avoids a fence
        // that depends on itself.
        if (dependencyChoice == 1 && self.recentWork[(slot + 1) % 8] != nullptr)
        {
            dependency = self.recent[(slot + 1) % 8];
            dependencyWork = self.recentWork[(slot + 1) % 8];
        }
        else if (dependencyChoice == 2)
        {
            shared.Pick(random(), dependency, dependencyWork);
        }
        // An empty fence, never used or already cleared by a wait, gives no dependency, so no Work
        // is checked against it.
        if (dependency.group == nullptr)
            dependencyWork = nullptr;

        // choice 0-7 waits on its own fence, 8-11 on a fence another thread published, 12-39
        // schedules a single job, 40-74 a for-each, and 75-99 goes through the dispatcher.
        if (choice < 8)
        {
            SyncFence(fence); // plain wait
            continue;
        }
        if (choice < 12)
        {
            JobFence other;
            Work* work = nullptr;
            if (shared.Pick(random(), other, work))
                SyncFence(other);
            continue;
        }

        // Scheduling into the slot waits for what it held; the work it names must be complete by then.
        Work* previous = self.recentWork[slot];
        Work& work = self.works.emplace_back();
        work.dependsOn = dependencyWork;
        if (choice < 40)
        {
            // Main-thread mode is only chosen on the main thread, the one that runs
            // ExecuteMainThreadJob in this loop.
            int32_t mode = (choice % 3 == 0) ? kJobScheduleDirect : kJobScheduleQueued;
            if (mainThread && choice % 5 == 0)
                mode = kJobScheduleMainThread;
            ScheduleJobDepends(fence, &RunSingle, &work, dependency, mode);
        }
        else if (choice < 75)
        {
            // One to 24 index calls.
            work.count = 1 + random() % 24;
            ScheduleJobForEach(fence, &RunIndex, &work, work.count, &Complete, dependency,
                               choice % 4 == 0 ? kJobScheduleDirect : kJobScheduleQueued);
        }
        else
        {
            // The fence is waited for explicitly before the dispatcher reuses it.
            if (fence.group != nullptr)
                SyncFence(fence);
            if (choice < 90)
                dispatcher.ScheduleJob(fence, &RunSingle, &work, dependency);
            else
            {
                // One to 6 index calls.
                work.count = 1 + random() % 6;
                dispatcher.ScheduleJobForEach(fence, &RunIndex, &work, work.count, &Complete, dependency);
            }
        }
        // Scheduling into the slot waited for its previous work, so that work must be finished by
        // now.
        if (previous != nullptr && !previous->finished.load())
            gViolations.fetch_add(1);
        self.recentWork[slot] = &work;
        ++self.scheduled;
        // About one in four fences is published, so other threads can depend on it or wait for it.
        if (random() % 4 == 0)
            shared.Publish(fence, &work);
        // Kicking every 16 iterations hands over collected work even when the threshold of 8 has
        // not been reached.
        if (iteration % 16 == 0)
            dispatcher.KickJobs();
        // The main thread runs one main-thread job on every iteration; other threads help with a
        // job every 32nd.
        if (mainThread)
            ExecuteMainThreadJob();
        else if (iteration % 32 == 0)
            ExecuteOneJob();
    }
    // The final kick makes sure nothing is left collected before every fence of this thread is
    // waited for.
    dispatcher.KickJobs();
    for (JobFence& fence : self.recent)
        SyncFence(fence);
}

void RunStress(int32_t workers, int threads, double seconds)
{
    SetMainThread();
    gViolations.store(0);
    CreateJobSystem(workers);
    SharedFences shared;
    // states[0] belongs to the main thread and states[t + 1] to thread t; the vector is sized
    // before any thread starts, so references into it stay valid.
    std::vector<StressThread> states(threads + 1);
    std::atomic<int> running{threads};
    std::vector<std::thread> others;
    for (int t = 0; t < threads; ++t)
    {
        others.emplace_back(
            [&, t]
            {
                // Fixed, distinct seeds give each thread its own random sequence.
                StressLoop(states[t + 1], shared, 1000 + t, seconds, false);
                running.fetch_sub(1);
            });
    }
    StressLoop(states[0], shared, 7, seconds, true);
    // Other threads may still wait for main-thread work.
    while (running.load() != 0)
    {
        // The main thread keeps running main-thread jobs, sleeping 0.2 ms when there are none,
        // until every other thread has finished.
        if (!ExecuteMainThreadJob())
            Thread::Sleep(0.0002);
    }
    for (std::thread& thread : others)
        thread.join();
    // Whatever was published but never waited for (in particular dispatcher groups) is finished now.
    for (JobFence& fence : shared.fences)
        SyncFence(fence);
    // Draining runs any work that is still queued before the final counts are taken.
    while (ExecuteMainThreadJob() || ExecuteOneJob())
    {
    }

    uint32_t total = 0;
    uint32_t incomplete = 0;
    for (StressThread& state : states)
    {
        total += state.scheduled;
        for (Work& work : state.works)
        {
            // A Work is incomplete if it was never marked finished or its call count differs from
            // count.
            if (!work.finished.load() || work.executed.load() != work.count)
                ++incomplete;
        }
    }
    DestroyJobSystem();
    // The total guards against a run too short to exercise anything.
    EXPECT_GT(total, 100u);
    EXPECT_EQ(incomplete, 0u);
    EXPECT_EQ(gViolations.load(), 0);
}
} // namespace

TEST(JobsStress, ManyThreadsScheduleWaitAndDepend)
{
    // 3 workers plus 4 extra threads and the main thread, for 1.5 seconds.
    RunStress(3, 4, 1.5);
}

TEST(JobsStress, WithoutWorkersWaitersDoAllTheWork)
{
    // With no workers, only waits, ExecuteOneJob calls and the main thread run the work.
    RunStress(0, 3, 0.5);
}
