#pragma once
// Cutting a parallel loop into jobs: at most 16 jobs, at most 2 x workers + 2, and at least minimumPerJob
// indices per job. The forms without a worker count use the main job queue.
#include "Core/Jobs/JobTypes.h"
#include <cstdint>

uint32_t CalculateJobCountForWorkers(uint32_t count, uint32_t minimumPerJob, uint32_t workerCount);
uint32_t CalculateJobCount(uint32_t count, uint32_t minimumPerJob);

// Fills ranges (room for kMaxJobRanges) with consecutive pieces of ⌈count / jobs⌉ indices, the last one
// holding the rest. Returns the number of ranges.
uint32_t ConfigureRangesForWorkers(JobRange* ranges, uint32_t count, uint32_t minimumPerJob,
                                   uint32_t workerCount);
uint32_t ConfigureRanges(JobRange* ranges, uint32_t count, uint32_t minimumPerJob);
