#pragma once
// Collects groups and hands them to the workers in batches, so that many small groups cost one push onto
// the group queue and one wake-up. kickThreshold: -1 only explicit kicks, -2 the worker count (at least 1),
// otherwise the number of collected jobs that triggers a kick. Destroying the dispatcher kicks.
#include "Core/Jobs/JobTypes.h"
#include <cstdint>

class JobQueue;
struct AtomicQueueNode;

class JobBatchDispatcher
{
public:
    static constexpr int32_t kKickManually = -1;
    static constexpr int32_t kKickPerWorker = -2;

    // Works on the main job queue unless another queue is given.
    explicit JobBatchDispatcher(int32_t kickThreshold = kKickManually, JobQueue* queue = nullptr);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void ScheduleJob(JobFence& fence, JobFunc function, void* userData,
                     const JobFence& dependency = JobFence());
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                            JobFunc completion, const JobFence& dependency = JobFence());
    void KickJobs();

    uint32_t GetCollectedCount() const { return m_CollectedCount; }
    int32_t GetKickThreshold() const { return m_KickThreshold; }

private:
    void Collect(JobGroup* group, uint32_t jobCount);

    JobQueue* m_Queue;
    AtomicQueueNode* m_FirstGroup = nullptr;
    AtomicQueueNode* m_LastGroup = nullptr;
    JobFence m_DefaultDependency;
    int32_t m_KickThreshold;
    uint32_t m_CollectedCount = 0;
};
