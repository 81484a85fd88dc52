/*
 * Free functions over one global job queue, created once by CreateJobSystem and released by
 * DestroyJobSystem. While no queue exists, every scheduling call runs its work on the calling
 * thread before returning and never touches the fence. SyncFence then only clears the fence, and
 * the execute calls return false.
 */
#include "Core/Jobs/JobSystem.h"
#include "Core/Memory/MemoryManager.h"
#include "Core/Threads/ThreadPriority.h"
#include <algorithm>
#include <unistd.h>

namespace
{
JobQueue* gJobQueue = nullptr;
} // namespace

uint32_t CalculateJobWorkerCount(long onlineProcessors)
{
    // A processor count of 0 or less counts as 1, so the result is never negative. With one
    // processor there are 0 workers; with eight there are 7, but never more than kMaxJobWorkers.
    long processors = onlineProcessors <= 0 ? 1 : onlineProcessors;
    return uint32_t(std::min<long>(processors - 1, kMaxJobWorkers));
}

void CreateJobSystem(int32_t workerCount)
{
    // A second create keeps the existing queue and ignores the new worker count.
    if (gJobQueue != nullptr)
        return;
    // A negative count means use the online processor count; an explicit count is only capped.
    uint32_t workers = workerCount < 0 ? CalculateJobWorkerCount(sysconf(_SC_NPROCESSORS_ONLN))
                                       : std::min<uint32_t>(uint32_t(workerCount), kMaxJobWorkers);
    gJobQueue = CreateJobQueue(workers, "Plorn Job System", "Worker Thread", kNormalPriority, kMemNewDelete);
}

void DestroyJobSystem()
{
    JobQueue* queue = gJobQueue;
    // Cleared before destruction so free functions called afterwards take the inline path instead
    // of reaching the queue being destroyed.
    gJobQueue = nullptr;
    DestroyJobQueue(queue);
}

JobQueue* GetJobQueue()
{
    return gJobQueue;
}

uint32_t GetWorkerCount()
{
    return gJobQueue != nullptr ? gJobQueue->GetWorkerCount() : 0;
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags)
{
    if (gJobQueue == nullptr)
    {
        function(userData);
        return;
    }
    gJobQueue->ScheduleJob(fence, function, userData, flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                        int32_t flags)
{
    if (gJobQueue == nullptr)
    {
        function(userData);
        return;
    }
    gJobQueue->ScheduleJobDepends(fence, function, userData, dependency, flags);
}

void ScheduleMultipleJobs(JobFence& fence, const JobDescription* jobs, uint32_t count, int32_t flags)
{
    if (gJobQueue == nullptr)
    {
        // Jobs run one after another in array order.
        for (uint32_t i = 0; i < count; ++i)
            jobs[i].function(jobs[i].userData);
        return;
    }
    gJobQueue->ScheduleMultipleJobs(fence, jobs, count, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                        JobFunc completion, const JobFence& dependency, int32_t flags)
{
    if (gJobQueue == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            function(userData, i);
        // Completion runs once, after every index, as in the queued form.
        if (completion != nullptr)
            completion(userData);
        return;
    }
    gJobQueue->ScheduleJobForEach(fence, function, userData, count, completion, dependency, flags);
}

void SyncFence(JobFence& fence)
{
    if (gJobQueue != nullptr)
        gJobQueue->SyncFence(fence);
    else
        fence = JobFence();
}

bool ExecuteOneJob()
{
    return gJobQueue != nullptr && gJobQueue->ExecuteOneJob();
}

bool ExecuteMainThreadJob()
{
    return gJobQueue != nullptr && gJobQueue->ExecuteMainThreadJob();
}

void SetWorkerPriority(int32_t priority)
{
    if (gJobQueue != nullptr)
        gJobQueue->SetWorkerPriority(priority);
}
