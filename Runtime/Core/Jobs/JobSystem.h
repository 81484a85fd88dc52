#pragma once
// The engine's job system: one process-wide queue named "Plorn Job System" with "Worker Thread" workers,
// created during engine initialisation and destroyed during clean-up. These functions reach that queue.
// Without it, scheduled jobs run at once on the calling thread and fences stay empty.
#include "Core/Jobs/JobQueue.h"
#include "Core/Jobs/JobRanges.h"
#include "Core/Jobs/JobTypes.h"
#include <cstdint>

constexpr uint32_t kMaxJobWorkers = 128;

// Online processors minus 1 (a count of 0 or less reads as 1 processor), at most 128.
uint32_t CalculateJobWorkerCount(long onlineProcessors);

// workerCount < 0 applies the rule above to this machine; tests may pass a count.
void CreateJobSystem(int32_t workerCount = -1);
void DestroyJobSystem();
JobQueue* GetJobQueue();

// 0 without workers (a single-processor machine) or without a job system.
uint32_t GetWorkerCount();

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int32_t flags = kJobScheduleQueued);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                        int32_t flags = kJobScheduleQueued);
void ScheduleMultipleJobs(JobFence& fence, const JobDescription* jobs, uint32_t count,
                          int32_t flags = kJobScheduleQueued);
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                        JobFunc completion, const JobFence& dependency = JobFence(),
                        int32_t flags = kJobScheduleQueued);
void SyncFence(JobFence& fence);

bool ExecuteOneJob();
bool ExecuteMainThreadJob();
void SetWorkerPriority(int32_t priority);
