/*
 * Runs jobs in groups on worker threads that share a ready stack, a queue of unexpanded groups and
 * a queue of main-thread groups. A group's head packs its job chain with a tag. Whoever moves the
 * tag from T to T + 1 by compare-and-swap owns the jobs. The job that brings the remaining count
 * to zero publishes T + 2 and releases the group's waiting list, where dependent groups and
 * sleeping waiters wait. The queued flag in remaining keeps a group out of the free list while a
 * queue node still refers to it.
 */
#include "Core/Jobs/JobQueue.h"
#include "Core/Jobs/JobFreeLists.h"
#include "Core/Jobs/JobGroup.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/CpuPause.h"
#include "Core/Threads/MainThread.h"
#include "Core/Threads/Thread.h"
#include <algorithm>
#include <cstring>
#include <new>

using TaggedPointer::AddToTag;
using TaggedPointer::GetPointer;
using TaggedPointer::GetTag;
using TaggedPointer::Pack;

namespace
{
JobNode* FirstNode(uint64_t head)
{
    return GetPointer<JobNode>(head);
}

// Pauses in a spin-wait loop, yielding the processor now and then so that an oversubscribed machine lets
// the thread that is being waited for run.
class SpinWait
{
public:
    // Every 256th pause sleeps for 0 instead of doing a CPU pause.
    void Pause()
    {
        if (++m_Count % 256 == 0)
            Thread::Sleep(0);
        else
            CpuPause();
    }

private:
    uint32_t m_Count = 0;
};

// A fence whose group is null, already finished or since reused is not worth storing. MakeGroup
// and the attach paths drop such a fence, so jobs never wait on it.
bool IsRealDependency(const JobFence& fence)
{
    return fence.group != nullptr && !FenceIsDone(fence);
}

// The job function of a waiter's node (group null), which FinishGroup calls directly instead of
// queueing it.
void PostSemaphore(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

// The semaphore a sleeping waiter of this thread waits on, made on first use.
Semaphore& GetThreadWaitSemaphore()
{
    // Each waiting thread has its own semaphore, so a post wakes exactly the thread whose node it
    // was.
    thread_local Semaphore semaphore;
    return semaphore;
}

void CopyName(char (&target)[64], const char* name)
{
    strncpy(target, name != nullptr ? name : "", sizeof(target) - 1);
    target[sizeof(target) - 1] = '\0';
}
} // namespace

bool IsFenceDone(const JobFence& fence)
{
    return FenceIsDone(fence);
}

// ---- life cycle ----

JobQueue::JobQueue(uint32_t workerCount, const char* name, const char* threadName, int32_t priority)
    : m_GroupQueue(AllocateQueueNode()), m_MainThreadQueue(AllocateQueueNode()), m_WorkerCount(workerCount)
{
    // Registering before the first group is taken from the free lists keeps them from being
    // released while this queue lives; Stop unregisters.
    CopyName(m_Name, name);
    CopyName(m_ThreadName, threadName);
    RegisterJobQueueUser();

    // The empty group never runs: it is finished from the start, so fences on it are done.
    m_EmptyGroup = AllocateJobGroup();
    // Example: a fresh group has baseTag -2, so T is 0, the head gets tag 2 and
    // m_EmptyFence.version is 2, which FenceIsDone reports as finished.
    uint32_t tag = m_EmptyGroup->NextBaseTag();
    m_EmptyGroup->baseTag.store(tag, std::memory_order_release);
    m_EmptyGroup->queue = this;
    m_EmptyGroup->remaining.store(0);
    m_EmptyGroup->last = nullptr;
    m_EmptyGroup->completion = nullptr;
    m_EmptyGroup->dependency = JobFence();
    m_EmptyGroup->head.store(Pack(nullptr, AddToTag(tag, 2)), std::memory_order_release);
    m_EmptyFence.group = m_EmptyGroup;
    m_EmptyFence.version = tag + 2;

    // All threads are built, named and prioritised before any of them starts; each runs WorkerLoop
    // on this queue through WorkerEntry.
    if (workerCount != 0)
    {
        void* memory =
            AllocateMemory(sizeof(Thread) * workerCount, alignof(Thread), kMemThread, 0, __FILE__, __LINE__);
        m_Workers = static_cast<Thread*>(memory);
        for (uint32_t i = 0; i < workerCount; ++i)
        {
            new (&m_Workers[i]) Thread();
            m_Workers[i].SetName(m_ThreadName);
            m_Workers[i].SetPriority(priority);
        }
        for (uint32_t i = 0; i < workerCount; ++i)
            m_Workers[i].Run(&WorkerEntry, this, 0);
    }
}

JobQueue::~JobQueue()
{
    // Stop returns at once if it already ran, so an explicit Stop followed by destruction is
    // allowed.
    Stop(kQuitImmediately);
}

void JobQueue::Stop(int32_t quitMode)
{
    if (m_Stopped.exchange(true))
        return;
    // The quit mode is stored before the wake-up so that every woken worker reads it.
    // kQuitImmediately leaves ready jobs unrun, while kQuitWhenIdle lets workers finish what they
    // can find.
    m_QuitMode.store(quitMode);
    WakeWorkers(m_WorkerCount);
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    if (m_Workers != nullptr)
        FreeMemory(m_Workers, kMemThread);
    m_Workers = nullptr;

    // Main-thread groups left in their queue run here on the stopping thread, so their fences
    // still finish.
    while (ExecuteMainThreadJob())
    {
    }

    FreeJobGroup(m_EmptyGroup);
    m_EmptyGroup = nullptr;
    DeleteQueueNode(m_GroupQueue.GetDummy());
    DeleteQueueNode(m_MainThreadQueue.GetDummy());
    UnregisterJobQueueUser();
}

void JobQueue::SetWorkerPriority(int32_t priority)
{
    for (uint32_t i = 0; i < m_WorkerCount && m_Workers != nullptr; ++i)
        m_Workers[i].SetPriority(priority);
}

JobQueue* CreateJobQueue(uint32_t workerCount, const char* name, const char* threadName, int32_t priority,
                         MemoryLabel label)
{
    // The label is kept in the queue, so DestroyJobQueue frees the block under the same label.
    void* memory = AllocateMemory(sizeof(JobQueue), alignof(JobQueue), label, 0, __FILE__, __LINE__);
    JobQueue* queue = new (memory) JobQueue(workerCount, name, threadName, priority);
    queue->m_Label = label;
    return queue;
}

void DestroyJobQueue(JobQueue* queue)
{
    if (queue == nullptr)
        return;
    MemoryLabel label = queue->m_Label;
    queue->~JobQueue();
    FreeMemory(queue, label);
}

// ---- workers ----

void* JobQueue::WorkerEntry(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    // Each iteration prefers jobs already on the ready stack, then expands one group from the
    // group queue (usually running its first job), and only after that considers quitting or
    // sleeping.
    m_ActiveWorkers.fetch_add(1);
    for (;;)
    {
        if (m_QuitMode.load() == kQuitImmediately)
            break;
        AtomicNode* node = m_ReadyStack.Pop();
        if (node != nullptr)
        {
            RunReadyNode(static_cast<JobNode*>(node));
            continue;
        }
        if (ExpandOneGroup(true))
            continue;
        if (m_QuitMode.load() == kQuitWhenIdle)
            break;
        // The worker sleeps when fewer jobs are pending than workers are active: with 3 pending
        // and 4 active it sleeps, while with 4 pending it only yields.
        if (m_PendingJobs.load() < m_ActiveWorkers.load())
            SleepWorker();
        else
            Thread::Sleep(0);
    }
    m_ActiveWorkers.fetch_sub(1);
}

void JobQueue::SleepWorker()
{
    // The worker leaves the active count and takes one unit of the wake count; a unit granted
    // earlier by WakeWorkers lets it pass without blocking.
    m_ActiveWorkers.fetch_sub(1);
    int32_t wake = m_WakeCount.load();
    while (!m_WakeCount.compare_exchange_weak(wake, wake - 1))
    {
    }
    // Example: a wake count of 1 becomes 0 and the worker goes on; 0 becomes -1 and the worker
    // blocks, counted as a sleeper until a signal comes.
    if (wake - 1 < 0)
        m_Semaphore.WaitForSignal();
    m_ActiveWorkers.fetch_add(1);
}

void JobQueue::WakeWorkers(uint32_t count)
{
    // The wake count is raised by count but never above the worker count. Each step that was below
    // zero stands for a blocked worker and gets one signal.
    if (count == 0 || m_WorkerCount == 0)
        return;
    int32_t limit = int32_t(m_WorkerCount);
    int32_t wake = m_WakeCount.load();
    int32_t raised = 0;
    do
    {
        raised = std::min<int64_t>(int64_t(wake) + count, limit);
        if (raised <= wake)
            return;
    } while (!m_WakeCount.compare_exchange_weak(wake, raised));
    // Example: 4 workers and a wake count of -3 (three sleepers), count 2: raised is -1, and steps
    // -3 and -2 signal twice. If the count is already 4, nothing changes.
    for (int32_t step = wake; step < raised && step < 0; ++step)
        m_Semaphore.Signal();
}

// ---- making and scheduling groups ----

// Makes a group of jobCount jobs (not scheduled): takes the group and its nodes from the free lists, lets
// fill() describe each node as it is chained, and hands out the fence {group, T + 2}.
template <typename Fill>
JobGroup* JobQueue::MakeGroup(uint32_t jobCount, bool hasCompletion, const JobFence& dependency,
                              JobFence& fence, Fill fill)
{
    // Raising baseTag to T makes every fence of the group's previous use (version T) read as done
    // through FenceNamesCurrentUse.
    JobGroup* group = AllocateJobGroup();
    uint32_t tag = group->NextBaseTag();
    group->baseTag.store(tag, std::memory_order_release);
    JobNode* first = nullptr;
    JobNode* last = nullptr;
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        JobNode* node = AllocateJobNode();
        node->group = group;
        node->SetNext(nullptr);
        fill(node, i);
        if (last != nullptr)
            last->SetNext(node);
        else
            first = node;
        last = node;
    }
    group->last = last;
    // The completion counts as one more job: 3 indices with a completion give remaining 4.
    group->remaining.store(jobCount + (hasCompletion ? 1 : 0), std::memory_order_relaxed);
    group->completion = nullptr;
    group->completionData = nullptr;
    group->dependency = IsRealDependency(dependency) ? dependency : JobFence();
    group->scheduleMode.store(kJobScheduleQueued, std::memory_order_relaxed);
    group->mainThreadJobs = nullptr;
    group->queue = this;
    // The head is stored last, with release, so a thread that reads it sees the filled nodes and
    // fields.
    group->head.store(Pack(first, tag), std::memory_order_release);
    fence.group = group;
    fence.version = tag + 2;
    return group;
}

JobGroup* JobQueue::MakeSingleGroup(JobFunc function, void* userData, const JobFence& dependency,
                                    JobFence& fence)
{
    return MakeGroup(1, false, dependency, fence,
                     [function, userData](JobNode* node, uint32_t)
                     {
                         node->function = function;
                         node->userData = userData;
                         node->index = 0;
                     });
}

JobGroup* JobQueue::MakeForEachGroup(JobForEachFunc function, void* userData, uint32_t count,
                                     JobFunc completion, const JobFence& dependency, JobFence& fence)
{
    // The for-each function is stored under the plain job type; kJobIndexFlag on each node tells
    // Call to cast it back and pass the index.
    JobFunc stored = reinterpret_cast<JobFunc>(reinterpret_cast<void (*)()>(function));
    JobGroup* group = MakeGroup(count, completion != nullptr, dependency, fence,
                                [stored, userData](JobNode* node, uint32_t i)
                                {
                                    node->function = stored;
                                    node->userData = userData;
                                    node->index = i | kJobIndexFlag;
                                });
    // These are set after MakeGroup, which clears both; the completion gets the same userData as
    // the jobs.
    group->completion = completion;
    group->completionData = userData;
    return group;
}

void JobQueue::ScheduleGroup(JobGroup* group, int32_t mode, uint32_t jobCount)
{
    group->scheduleMode.store(mode, std::memory_order_relaxed);
    if (mode == kJobScheduleMainThread)
    {
        // The jobs wait aside; the head keeps tag T and holds the waiting list until the main thread ran
        // them.
        uint64_t head = group->head.load(std::memory_order_relaxed);
        group->mainThreadJobs = FirstNode(head);
        group->head.store(Pack(nullptr, GetTag(head)), std::memory_order_release);
        group->remaining.store(group->remaining.load(std::memory_order_relaxed) | kJobQueuedFlag,
                               std::memory_order_relaxed);
        // Main-thread groups add nothing to m_PendingJobs and wake no worker: ExecuteMainThreadJob
        // runs them.
        m_MainThreadQueue.Push(group->queueNode);
        return;
    }

    m_PendingJobs.fetch_add(int32_t(jobCount));
    if (mode == kJobScheduleDirect)
    {
        uint64_t head = group->head.load(std::memory_order_relaxed);
        JobNode* first = FirstNode(head);
        JobNode* last = group->last;
        JobFence dependency = group->dependency;
        // Direct mode takes the group on the spot. The head moves to T + 1 with no jobs and the
        // queue node is not pushed, so the queued flag is never set and the last job frees the
        // group.
        group->head.store(Pack(nullptr, AddToTag(GetTag(head), 1)), std::memory_order_release);
        // The group may finish and be reused as soon as its jobs are out: only locals from here on.
        if (IsRealDependency(dependency))
            AttachToDependency(first, last, dependency, jobCount);
        else
            m_ReadyStack.PushAll(first, last);
    }
    else
    {
        // Still private to this thread until the push: no read-modify-write needed.
        group->remaining.store(group->remaining.load(std::memory_order_relaxed) | kJobQueuedFlag,
                               std::memory_order_relaxed);
        m_GroupQueue.Push(group->queueNode);
    }
    WakeWorkers(std::min(m_WorkerCount, jobCount));
}

void JobQueue::KickGroups(AtomicQueueNode* first, AtomicQueueNode* last, uint32_t jobCount)
{
    // The caller's groups already carry the queued flag, as JobBatchDispatcher::Collect sets it;
    // one push and one wake-up serve the whole chain.
    m_PendingJobs.fetch_add(int32_t(jobCount));
    m_GroupQueue.PushAll(first, last);
    WakeWorkers(std::min(m_WorkerCount, jobCount));
}

void JobQueue::ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void JobQueue::ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData,
                                  const JobFence& dependency, int32_t flags)
{
    // A fence that still names an earlier group is waited for before it is overwritten, so no wait
    // is lost.
    if (fence.group != nullptr)
        SyncFence(fence);
    JobFence made;
    JobGroup* group = MakeSingleGroup(function, userData, dependency, made);
    fence = made;
    ScheduleGroup(group, flags, 1);
}

void JobQueue::ScheduleMultipleJobs(JobFence& fence, const JobDescription* jobs, uint32_t count,
                                    int32_t flags)
{
    // With no jobs the fence is left as it was. These jobs get no dependency and no completion.
    if (count == 0)
        return;
    if (fence.group != nullptr)
        SyncFence(fence);
    JobFence made;
    JobGroup* group = MakeGroup(count, false, JobFence(), made,
                                [jobs](JobNode* node, uint32_t i)
                                {
                                    node->function = jobs[i].function;
                                    node->userData = jobs[i].userData;
                                    node->index = 0;
                                });
    fence = made;
    ScheduleGroup(group, flags, count);
}

void JobQueue::ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                                  JobFunc completion, const JobFence& dependency, int32_t flags)
{
    if (count == 0)
    {
        // No indices: only the completion is left, and it still runs after the dependency.
        if (completion != nullptr)
            ScheduleJobDepends(fence, completion, userData, dependency, flags);
        return;
    }
    if (fence.group != nullptr)
        SyncFence(fence);
    JobFence made;
    JobGroup* group = MakeForEachGroup(function, userData, count, completion, dependency, made);
    fence = made;
    ScheduleGroup(group, flags, count);
}

// ---- running ----

void JobQueue::RunReadyNode(JobNode* node)
{
    // A node on the ready stack belongs to a taken group (tag T + 1) that cannot finish before it ran.
    uint32_t finishedTag = AddToTag(node->group->GetTag(), 1);
    RunJob(node, finishedTag, 1, true);
}

void JobQueue::RunJob(JobNode* node, uint32_t finishedTag, uint32_t decrement, bool countsAsPending)
{
    JobGroup* group = node->group;
    JobQueue* owner = group->queue;
    // The count is kept on owner and not on this queue, because TakeAndStart can run a group of
    // another queue here.
    if (countsAsPending)
        owner->m_PendingJobs.fetch_sub(1, std::memory_order_relaxed);
    // A job whose group still has an unfinished dependency waits for it, helping with other work
    // meanwhile.
    if (group->dependency.group != nullptr && !FenceIsDone(group->dependency))
        WaitForFence(group->dependency);

    node->Call();

    // Read before the decrement: once it is done another thread may finish and reuse the group.
    JobFunc completion = group->completion;
    void* completionData = group->completionData;
    // decrement is 1, or kJobQueuedFlag | 1 when the job also ends the queue's hold on the group.
    // Example: 2 jobs with a completion, queued, give remaining 0x80000003; the expanded first job
    // leaves 2, the second leaves 1, so it runs the completion and the count reaches 0.
    uint32_t remaining = group->remaining.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
    // A masked count of 1 means every job is done and only the completion's unit is left; the
    // thread whose decrement leaves 1 runs the completion.
    if ((remaining & kJobRemainingMask) == 1 && completion != nullptr)
    {
        completion(completionData);
        remaining = group->remaining.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    if ((remaining & kJobRemainingMask) != 0)
    {
        FreeJobNode(node);
        return;
    }
    owner->FinishGroup(group, finishedTag);
    // The group goes back to the free list only when the queued flag is gone too; otherwise
    // ReleaseQueuedFlag frees it once the queue node is let go of.
    if (remaining == 0)
        FreeJobGroup(group);
    FreeJobNode(node);
}

void JobQueue::FinishGroup(JobGroup* group, uint32_t finishedTag)
{
    // One exchange both publishes the finished tag and takes the waiting list, so no waiter can
    // join after the list is read.
    uint64_t old = group->head.exchange(Pack(nullptr, finishedTag), std::memory_order_acq_rel);
    // The group may be reused from here on; only its former waiting list is ours.
    JobNode* first = nullptr;
    JobNode* last = nullptr;
    uint32_t count = 0;
    JobQueue* target = nullptr;
    for (JobNode* node = FirstNode(old); node != nullptr;)
    {
        JobNode* next = node->NextJob();
        if (node->group == nullptr)
        {
            node->Call();
            FreeJobNode(node);
        }
        else
        {
            JobQueue* queue = node->group->queue;
            // Jobs of dependent groups are batched by queue: A and B of queue 1 followed by C of
            // queue 2 give one push of 2 jobs to queue 1 and one push of 1 job to queue 2.
            if (target != nullptr && queue != target)
            {
                target->PushReady(first, last, count);
                first = nullptr;
                count = 0;
            }
            target = queue;
            node->SetNext(nullptr);
            if (first == nullptr)
                first = node;
            else
                last->SetNext(node);
            last = node;
            ++count;
        }
        node = next;
    }
    if (first != nullptr)
        target->PushReady(first, last, count);
}

void JobQueue::PushReady(JobNode* first, JobNode* last, uint32_t jobCount)
{
    m_ReadyStack.PushAll(first, last);
    WakeWorkers(std::min(m_WorkerCount, jobCount));
}

// Attaches the chain of a taken group to its dependency: not started → take the dependency's jobs, make the
// chain its waiting list and go on upward with the dependency's own jobs; running (or a main-thread group
// not yet run) → join its waiting list; done → ready at once.
void JobQueue::AttachToDependency(JobNode* first, JobNode* last, JobFence dependency, uint32_t jobCount)
{
    for (;;)
    {
        // The chain is the jobs of a group already taken (T + 1). This loop places them, and it
        // retries after any lost compare-and-swap.
        if (dependency.group == nullptr)
        {
            first->group->queue->PushReady(first, last, jobCount);
            return;
        }
        JobGroup* group = dependency.group;
        if (!FenceNamesCurrentUse(dependency))
        {
            first->group->queue->PushReady(first, last, jobCount);
            return;
        }
        uint32_t notStarted = NotStartedTag(dependency);
        uint32_t running = RunningTag(dependency);
        uint64_t head = group->head.load(std::memory_order_acquire);
        uint32_t tag = GetTag(head);
        if (tag == notStarted)
        {
            JobNode* dependencyFirst = FirstNode(head);
            // A not-started dependency whose head holds no jobs, or a main-thread group, cannot be
            // taken. The chain is pushed in front of its waiting list and the tag stays
            // not-started.
            if (dependencyFirst == nullptr ||
                group->scheduleMode.load(std::memory_order_relaxed) == kJobScheduleMainThread)
            {
                last->SetNext(dependencyFirst);
                if (group->head.compare_exchange_strong(head, Pack(first, notStarted),
                                                        std::memory_order_acq_rel))
                    return;
                continue;
            }
            last->SetNext(nullptr);
            // Otherwise the chain becomes the dependency's waiting list while the dependency's
            // head moves to running. The loop then goes on with the dependency's own jobs and its
            // dependency, so chained dependencies are taken until one has nothing left to wait
            // for.
            if (group->head.compare_exchange_strong(head, Pack(first, running), std::memory_order_acq_rel))
            {
                // Its jobs are ours now; they cannot run before we place them, so the group stays as it is.
                first = dependencyFirst;
                last = group->last;
                // jobCount only sizes the push and the wake-up; it includes the completion's unit
                // when there is one.
                jobCount = group->remaining.load(std::memory_order_relaxed) & kJobRemainingMask;
                dependency = group->dependency;
                if (!IsRealDependency(dependency))
                    dependency = JobFence();
            }
            continue;
        }
        if (tag == running)
        {
            last->SetNext(FirstNode(head));
            if (group->head.compare_exchange_strong(head, Pack(first, running), std::memory_order_acq_rel))
                return;
            continue;
        }
        // Any other tag means the dependency has finished, so the chain is ready now.
        first->group->queue->PushReady(first, last, jobCount);
        return;
    }
}

// Takes the jobs of a not-started group (as expanding does), runs the first one here and readies the rest,
// or attaches them to the group's dependency. Returns whether the jobs were taken.
bool JobQueue::TakeAndStart(JobGroup* group, uint32_t version)
{
    JobFence fence{group, version};
    // Only a current use that is still at T with a chain in its head is taken; losing the
    // compare-and-swap means another thread took it.
    if (!FenceNamesCurrentUse(fence))
        return false;
    uint32_t notStarted = NotStartedTag(fence);
    uint64_t head = group->head.load(std::memory_order_acquire);
    JobNode* first = FirstNode(head);
    if (GetTag(head) != notStarted || first == nullptr)
        return false;
    // The queued flag stays set: the group's queue node is still in the group queue, and
    // ExpandOneGroup lets go of it later.
    if (!group->head.compare_exchange_strong(head, Pack(nullptr, AddToTag(notStarted, 1)),
                                             std::memory_order_acq_rel))
        return false;
    JobNode* last = group->last;
    JobFence dependency = group->dependency;
    uint32_t jobCount = group->remaining.load(std::memory_order_relaxed) & kJobRemainingMask;
    if (IsRealDependency(dependency))
    {
        AttachToDependency(first, last, dependency, jobCount);
        return true;
    }
    JobNode* rest = first->NextJob();
    if (rest != nullptr)
        group->queue->PushReady(rest, last, jobCount - 1);
    // The first job runs on this thread; the fence's version is the finished tag T + 2.
    RunJob(first, AddToTag(version, 0), 1, true);
    return true;
}

// Pops queue nodes until one yields a group whose jobs are still there to take. Nodes of groups that a
// waiter or a dependent already took are only let go of. Returns whether a group was expanded.
bool JobQueue::ExpandOneGroup(bool runFirstJob)
{
    for (;;)
    {
        AtomicQueueNode* queueNode = m_GroupQueue.Pop();
        if (queueNode == nullptr)
            return false;
        JobGroup* group = static_cast<JobGroup*>(queueNode->GetData(0));
        group->queueNode = queueNode;

        uint64_t head = group->head.load(std::memory_order_acquire);
        JobNode* first = FirstNode(head);
        uint32_t tag = GetTag(head);
        // The queued flag kept the group from being reused, so its head still belongs to this use.
        // No chain or an odd tag means a waiter or a dependent took the jobs.
        if (first == nullptr || (tag & 1) != 0 ||
            !group->head.compare_exchange_strong(head, Pack(nullptr, AddToTag(tag, 1)),
                                                 std::memory_order_acq_rel))
        {
            ReleaseQueuedFlag(group);
            continue;
        }

        JobNode* last = group->last;
        JobFence dependency = group->dependency;
        if (IsRealDependency(dependency))
        {
            uint32_t jobCount = group->remaining.load(std::memory_order_relaxed) & kJobRemainingMask;
            AttachToDependency(first, last, dependency, jobCount);
        }
        else if (runFirstJob)
        {
            JobNode* rest = first->NextJob();
            if (rest != nullptr)
                m_ReadyStack.PushAll(rest, last);
            // The first job's decrement also removes the queued flag, so no separate
            // ReleaseQueuedFlag follows on this path.
            RunJob(first, AddToTag(tag, 2), kJobQueuedFlag | 1, true);
            return true;
        }
        else
        {
            m_ReadyStack.PushAll(first, last);
        }
        ReleaseQueuedFlag(group);
        return true;
    }
}

void JobQueue::ReleaseQueuedFlag(JobGroup* group)
{
    // The thread that brings remaining to exactly 0 owns the group's return to the free list.
    uint32_t remaining =
        group->remaining.fetch_sub(kJobQueuedFlag, std::memory_order_acq_rel) - kJobQueuedFlag;
    if (remaining != 0)
        return;
    // The last job may have counted down but not yet published the finished tag.
    SpinWait spin;
    while ((group->GetTag() & 1) != 0)
        spin.Pause();
    FreeJobGroup(group);
}

bool JobQueue::ExecuteOneJob()
{
    AtomicNode* node = m_ReadyStack.Pop();
    if (node != nullptr)
    {
        RunReadyNode(static_cast<JobNode*>(node));
        return true;
    }
    return ExpandOneGroup(true);
}

bool JobQueue::ExecuteMainThreadJob()
{
    AtomicQueueNode* queueNode = m_MainThreadQueue.Pop();
    if (queueNode == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(queueNode->GetData(0));
    group->queueNode = queueNode;
    uint32_t finishedTag = AddToTag(group->GetTag(), 2);
    JobNode* node = group->mainThreadJobs;
    // The list is cleared before the jobs run, since the last one may return the group to the free
    // list.
    group->mainThreadJobs = nullptr;
    // Only the first job also removes the queued flag; these jobs were never counted as pending.
    uint32_t decrement = kJobQueuedFlag | 1;
    while (node != nullptr)
    {
        JobNode* next = node->NextJob();
        RunJob(node, finishedTag, decrement, false);
        decrement = 1;
        node = next;
    }
    return true;
}

// ---- waiting ----

bool JobQueue::HelpOnce()
{
    return ExecuteOneJob();
}

void JobQueue::SleepUntilFinished(JobGroup* group, uint32_t version)
{
    JobFence fence{group, version};
    // A semaphore-post node is pushed onto the waiting list only while the tag is still running
    // and the use is current. Otherwise the group has finished or not started yet, and the call
    // returns without sleeping.
    uint32_t running = RunningTag(fence);
    Semaphore& semaphore = GetThreadWaitSemaphore();
    JobNode* node = AllocateJobNode();
    node->function = &PostSemaphore;
    node->userData = &semaphore;
    node->index = 0;
    node->group = nullptr;
    uint64_t head = group->head.load(std::memory_order_acquire);
    for (;;)
    {
        if (GetTag(head) != running || !FenceNamesCurrentUse(fence))
        {
            FreeJobNode(node);
            return;
        }
        node->SetNext(FirstNode(head));
        if (group->head.compare_exchange_weak(head, Pack(node, running), std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            break;
    }
    semaphore.WaitForSignal();
}

void JobQueue::SyncFence(JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    if (!FenceIsDone(fence))
        WaitForFence(fence);
    // The fence is cleared, so a second SyncFence returns at once.
    fence = JobFence();
}

// Waits until the fence is done. A group that nobody started yet is started here; meanwhile the thread runs
// ready jobs (and, on the main thread, main-thread groups). Only the main thread sleeps.
void JobQueue::WaitForFence(const JobFence& fence)
{
    JobGroup* group = fence.group;
    bool mainThread = CurrentThreadIsMainThread();
    SpinWait spin;
    // A main-thread group cannot be taken: only the main thread runs it, so other threads help
    // with ready work and spin.
    if (group->scheduleMode.load(std::memory_order_relaxed) == kJobScheduleMainThread)
    {
        while (!FenceIsDone(fence))
        {
            if (mainThread && ExecuteMainThreadJob())
                continue;
            if (HelpOnce())
                continue;
            spin.Pause();
        }
    }
    else
    {
        // TakeAndStart does nothing when the group was already taken or finished; in that case the
        // loop below only helps and waits.
        TakeAndStart(group, fence.version);
        while (!FenceIsDone(fence))
        {
            if (HelpOnce())
                continue;
            // Here ready jobs come before main-thread groups; a main-thread waiter sleeps on its
            // semaphore only when neither is left.
            if (mainThread && ExecuteMainThreadJob())
                continue;
            // Sleeping needs workers that will finish the group.
            if (mainThread && m_WorkerCount != 0)
                SleepUntilFinished(group, fence.version);
            else
                spin.Pause();
        }
    }
    // Without workers nobody else expands queued groups: move one more onto the ready stack.
    if (m_WorkerCount == 0)
        ExpandOneGroup(false);
}
