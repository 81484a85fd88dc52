#pragma once
// A pool of worker threads that runs jobs in groups. Groups are scheduled into the group queue (a worker
// expands them onto the ready stack), directly onto the ready stack, or into the main-thread queue.
// Fences name a group and the tag it has once finished; waiting on one helps to run ready jobs.
// Dependencies park the jobs of a group in the waiting list of the group they depend on until it finishes.
#include "Core/Jobs/JobTypes.h"
#include "Core/Memory/MemoryLabel.h"
#include "Core/Threads/AtomicQueue.h"
#include "Core/Threads/AtomicStack.h"
#include "Core/Threads/Semaphore.h"
#include <atomic>
#include <cstdint>

class Thread;
struct JobNode;

class JobQueue
{
public:
    enum QuitMode : int32_t
    {
        kQuitNone = 0,
        kQuitImmediately = 1,
        kQuitWhenIdle = 2,
    };

    // Starts workerCount threads called threadName with the given priority.
    JobQueue(uint32_t workerCount, const char* name, const char* threadName, int32_t priority);
    // Stops with quit mode 1 when Stop was not called.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    uint32_t GetWorkerCount() const { return m_WorkerCount; }
    const char* GetName() const { return m_Name; }
    const char* GetThreadName() const { return m_ThreadName; }
    // The fence of the queue's empty group: a dependency on it means none.
    JobFence GetEmptyFence() const { return m_EmptyFence; }

    // Every scheduling call first waits for the fence it is about to overwrite. flags is the schedule mode.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags = kJobScheduleQueued);
    void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                            int32_t flags = kJobScheduleQueued);
    // A count of 0 schedules nothing and leaves the fence untouched.
    void ScheduleMultipleJobs(JobFence& fence, const JobDescription* jobs, uint32_t count,
                              int32_t flags = kJobScheduleQueued);
    // count jobs with the indices 0 .. count - 1, then completion (userData) once after all of them.
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                            JobFunc completion, const JobFence& dependency,
                            int32_t flags = kJobScheduleQueued);

    // Waits until the fence is done, helping with other work meanwhile, then clears it.
    void SyncFence(JobFence& fence);

    // Runs one ready job, or else expands one queued group. Returns whether it did something.
    bool ExecuteOneJob();
    // Runs one group of the main-thread queue. Returns whether there was one.
    bool ExecuteMainThreadJob();

    void SetWorkerPriority(int32_t priority);

    // Stops the workers (once): 1 at once, 2 once they find no more work. Groups left in the main-thread
    // queue run on the calling thread.
    void Stop(int32_t quitMode);

    // Used by JobBatchDispatcher: makes a one-job or for-each group (not scheduled) and hands a collected
    // chain of groups to the workers.
    JobGroup* MakeSingleGroup(JobFunc function, void* userData, const JobFence& dependency, JobFence& fence);
    JobGroup* MakeForEachGroup(JobForEachFunc function, void* userData, uint32_t count, JobFunc completion,
                               const JobFence& dependency, JobFence& fence);
    void KickGroups(AtomicQueueNode* first, AtomicQueueNode* last, uint32_t jobCount);

    // Counters for tests and diagnostics.
    int32_t GetPendingJobs() const { return m_PendingJobs.load(); }
    int32_t GetActiveWorkers() const { return m_ActiveWorkers.load(); }

private:
    static void* WorkerEntry(void* queue);
    void WorkerLoop();
    void WakeWorkers(uint32_t count);
    void SleepWorker();

    template <typename Fill>
    JobGroup* MakeGroup(uint32_t jobCount, bool hasCompletion, const JobFence& dependency, JobFence& fence,
                        Fill fill);
    void ScheduleGroup(JobGroup* group, int32_t mode, uint32_t jobCount);
    void RunJob(JobNode* node, uint32_t finishedTag, uint32_t decrement, bool countsAsPending);
    void RunReadyNode(JobNode* node);
    void FinishGroup(JobGroup* group, uint32_t finishedTag);
    bool ExpandOneGroup(bool runFirstJob);
    void ReleaseQueuedFlag(JobGroup* group);
    void AttachToDependency(JobNode* first, JobNode* last, JobFence dependency, uint32_t jobCount);
    void PushReady(JobNode* first, JobNode* last, uint32_t jobCount);
    bool TakeAndStart(JobGroup* group, uint32_t version);
    bool HelpOnce();
    void WaitForFence(const JobFence& fence);
    void SleepUntilFinished(JobGroup* group, uint32_t version);

    AtomicStack m_ReadyStack;
    AtomicQueue m_GroupQueue;
    AtomicQueue m_MainThreadQueue;

    alignas(64) std::atomic<int32_t> m_WakeCount{0};
    alignas(64) std::atomic<int32_t> m_PendingJobs{0};
    alignas(64) std::atomic<int32_t> m_ActiveWorkers{0};
    alignas(64) std::atomic<int32_t> m_QuitMode{kQuitNone};
    std::atomic<bool> m_Stopped{false};

    Semaphore m_Semaphore;
    JobGroup* m_EmptyGroup = nullptr;
    JobFence m_EmptyFence;
    uint32_t m_WorkerCount = 0;
    Thread* m_Workers = nullptr;
    char m_Name[64];
    char m_ThreadName[64];
    MemoryLabel m_Label = kMemNewDelete;

    friend JobQueue* CreateJobQueue(uint32_t, const char*, const char*, int32_t, MemoryLabel);
    friend void DestroyJobQueue(JobQueue*);
};

// Queue objects are charged to the label their creator names.
JobQueue* CreateJobQueue(uint32_t workerCount, const char* name, const char* threadName, int32_t priority,
                         MemoryLabel label);
void DestroyJobQueue(JobQueue* queue);
