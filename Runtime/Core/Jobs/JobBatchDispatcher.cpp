/*
 * Gathers job groups into a private chain of queue nodes and hands the whole chain to the queue in
 * one KickGroups call. The kick comes when the collected job count reaches the threshold, or when
 * KickJobs or the destructor asks. Scheduling makes the group at once and returns its fence, but
 * no worker can see the group until the kick. Without a queue every job runs inline on the calling
 * thread.
 */
#include "Core/Jobs/JobBatchDispatcher.h"
#include "Core/Jobs/JobGroup.h"
#include "Core/Jobs/JobSystem.h"
#include <algorithm>

JobBatchDispatcher::JobBatchDispatcher(int32_t kickThreshold, JobQueue* queue)
    : m_Queue(queue != nullptr ? queue : GetJobQueue()), m_KickThreshold(kickThreshold)
{
    // The queue's empty fence is already done, so a group scheduled without a dependency carries
    // none.
    if (m_Queue != nullptr)
        m_DefaultDependency = m_Queue->GetEmptyFence();
    // kKickPerWorker is resolved here: with 6 workers the threshold becomes 6, and with no queue
    // it becomes 1.
    if (m_KickThreshold == kKickPerWorker)
        m_KickThreshold = int32_t(std::max<uint32_t>(m_Queue != nullptr ? m_Queue->GetWorkerCount() : 0, 1));
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc function, void* userData,
                                     const JobFence& dependency)
{
    if (m_Queue == nullptr)
    {
        function(userData);
        return;
    }
    // A fence that still names an earlier job is waited for before it is overwritten.
    if (fence.group != nullptr)
        m_Queue->SyncFence(fence);
    const JobFence& chosen = dependency.IsEmpty() ? m_DefaultDependency : dependency;
    JobFence made;
    JobGroup* group = m_Queue->MakeSingleGroup(function, userData, chosen, made);
    fence = made;
    Collect(group, 1);
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData,
                                            uint32_t count, JobFunc completion, const JobFence& dependency)
{
    if (m_Queue == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            function(userData, i);
        if (completion != nullptr)
            completion(userData);
        return;
    }
    if (count == 0)
    {
        if (completion != nullptr)
            ScheduleJob(fence, completion, userData, dependency);
        return;
    }
    if (fence.group != nullptr)
        m_Queue->SyncFence(fence);
    const JobFence& chosen = dependency.IsEmpty() ? m_DefaultDependency : dependency;
    JobFence made;
    JobGroup* group = m_Queue->MakeForEachGroup(function, userData, count, completion, chosen, made);
    fence = made;
    Collect(group, count);
}

void JobBatchDispatcher::Collect(JobGroup* group, uint32_t jobCount)
{
    // The group counts as queued from now on: a waiter may take and finish its jobs before the kick, and
    // the group must stay alive until the worker that expands its queue node has let go of it.
    group->remaining.fetch_or(kJobQueuedFlag, std::memory_order_relaxed);
    AtomicQueueNode* node = group->queueNode;
    node->SetNext(nullptr);
    if (m_LastGroup != nullptr)
        m_LastGroup->SetNext(node);
    else
        m_FirstGroup = node;
    m_LastGroup = node;
    m_CollectedCount += jobCount;
    // A threshold of kKickManually (or 0) never kicks here. Example: threshold 4 with for-each
    // groups of 3 and then 2 jobs: 3 stays collected, and 5 kicks both groups.
    if (m_KickThreshold > 0 && m_CollectedCount >= uint32_t(m_KickThreshold))
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    // This also covers the queue-less case, where nothing is ever collected.
    if (m_FirstGroup == nullptr)
        return;
    m_Queue->KickGroups(m_FirstGroup, m_LastGroup, m_CollectedCount);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_CollectedCount = 0;
}
