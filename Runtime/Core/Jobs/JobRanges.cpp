/*
 * Splits a loop of count indices into job ranges. CalculateJobCountForWorkers picks the job count
 * and ConfigureRangesForWorkers cuts the indices into ranges from it; the forms without a worker
 * count pass the global queue's worker count.
 */
#include "Core/Jobs/JobRanges.h"
#include "Core/Jobs/JobSystem.h"
#include <algorithm>

uint32_t CalculateJobCountForWorkers(uint32_t count, uint32_t minimumPerJob, uint32_t workerCount)
{
    // With no workers the whole loop is one job, and its one range covers all count indices.
    if (workerCount == 0)
        return 1;
    if (minimumPerJob == 0)
        minimumPerJob = 1;
    // Rounds up, so count 10 with minimumPerJob 3 wants 4 jobs; count 0 wants 0.
    uint32_t wanted = count / minimumPerJob + (count % minimumPerJob != 0 ? 1 : 0);
    // 64-bit so doubling a large worker count cannot wrap.
    uint64_t byWorkers = uint64_t(workerCount) * 2 + 2;
    return uint32_t(std::min<uint64_t>({uint64_t(wanted), uint64_t(kMaxJobRanges), byWorkers}));
}

uint32_t CalculateJobCount(uint32_t count, uint32_t minimumPerJob)
{
    return CalculateJobCountForWorkers(count, minimumPerJob, GetWorkerCount());
}

uint32_t ConfigureRangesForWorkers(JobRange* ranges, uint32_t count, uint32_t minimumPerJob,
                                   uint32_t workerCount)
{
    uint32_t jobs = CalculateJobCountForWorkers(count, minimumPerJob, workerCount);
    // count 0 gives 0 jobs and writes no range.
    if (jobs == 0 || count == 0)
        return 0;
    uint32_t perRange = count / jobs + (count % jobs != 0 ? 1 : 0);
    // Rounding twice can give fewer ranges than jobs: count 9 with 6 jobs gives perRange 2 and 5
    // ranges (0-1, 2-3, 4-5, 6-7, 8).
    uint32_t rangeCount = count / perRange + (count % perRange != 0 ? 1 : 0);
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        ranges[i].firstIndex = i * perRange;
        ranges[i].indexCount = std::min(perRange, count - i * perRange);
        ranges[i].rangeCount = rangeCount;
    }
    return rangeCount;
}

uint32_t ConfigureRanges(JobRange* ranges, uint32_t count, uint32_t minimumPerJob)
{
    return ConfigureRangesForWorkers(ranges, count, minimumPerJob, GetWorkerCount());
}
