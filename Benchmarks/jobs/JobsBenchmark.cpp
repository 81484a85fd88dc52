// The job system beside oneTBB in the same run, with the same number of threads on both sides (the main
// thread plus the workers): the cost of a million empty jobs through one for-each group and through a
// million single-job groups, and a parallel sum over 64 M floats.
#include "Common/RatioReport.h"
#include "Core/Jobs/JobSystem.h"
#include "Core/Threads/MainThread.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <vector>

namespace
{
constexpr uint32_t kEmptyJobs = 1u << 20;
constexpr size_t kSumCount = size_t(64) << 20;

void EmptyJob(void*) {}

void EmptyIndexJob(void*, uint32_t) {}

tbb::task_arena& Arena()
{
    static tbb::task_arena arena(int(GetWorkerCount()) + 1);
    return arena;
}

// ---- one for-each group of a million jobs vs one task per index ----

void BM_Jobs_ForEach1M(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &EmptyIndexJob, nullptr, kEmptyJobs, nullptr);
        SyncFence(fence);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmptyJobs);
}
BENCHMARK(BM_Jobs_ForEach1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TBB_ParallelForSimple1M(benchmark::State& state)
{
    for (auto _ : state)
    {
        Arena().execute(
            []
            {
                tbb::parallel_for(
                    tbb::blocked_range<uint32_t>(0, kEmptyJobs, 1),
                    [](const tbb::blocked_range<uint32_t>& range)
                    {
                        for (uint32_t i = range.begin(); i != range.end(); ++i)
                            benchmark::DoNotOptimize(i);
                    },
                    tbb::simple_partitioner());
            });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmptyJobs);
}
BENCHMARK(BM_TBB_ParallelForSimple1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// For reference only: TBB's default partitioner cuts the loop into chunks, so it does not pay per index.
void BM_TBB_ParallelForAuto1M(benchmark::State& state)
{
    for (auto _ : state)
    {
        Arena().execute(
            []
            { tbb::parallel_for(uint32_t(0), kEmptyJobs, [](uint32_t i) { benchmark::DoNotOptimize(i); }); });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmptyJobs);
}
BENCHMARK(BM_TBB_ParallelForAuto1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a million single-job groups vs a million task_group tasks ----

void BM_Jobs_SingleJobGroups1M(benchmark::State& state)
{
    std::vector<JobFence> fences(kEmptyJobs);
    for (auto _ : state)
    {
        for (JobFence& fence : fences)
            ScheduleJob(fence, &EmptyJob, nullptr);
        for (JobFence& fence : fences)
            SyncFence(fence);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmptyJobs);
}
BENCHMARK(BM_Jobs_SingleJobGroups1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TBB_TaskGroup1M(benchmark::State& state)
{
    for (auto _ : state)
    {
        Arena().execute(
            []
            {
                tbb::task_group group;
                for (uint32_t i = 0; i < kEmptyJobs; ++i)
                    group.run([] {});
                group.wait();
            });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmptyJobs);
}
BENCHMARK(BM_TBB_TaskGroup1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- parallel sum over 64 M floats ----

float* SumData()
{
    static std::unique_ptr<float[]> data = []
    {
        std::unique_ptr<float[]> values(new float[kSumCount]);
        for (size_t i = 0; i < kSumCount; ++i)
            values[i] = float(i % 1000) * 0.001f;
        return values;
    }();
    return data.get();
}

double SumRange(const float* data, size_t begin, size_t end)
{
    // Four partial sums so that the loop is limited by memory, not by the addition latency.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = begin;
    for (; i + 4 <= end; i += 4)
    {
        s0 += data[i];
        s1 += data[i + 1];
        s2 += data[i + 2];
        s3 += data[i + 3];
    }
    for (; i < end; ++i)
        s0 += data[i];
    return (s0 + s1) + (s2 + s3);
}

struct SumJob
{
    const float* data;
    JobRange ranges[kMaxJobRanges];
    double partial[kMaxJobRanges];
};

void SumRangeJob(void* userData, uint32_t index)
{
    SumJob* job = static_cast<SumJob*>(userData);
    const JobRange& range = job->ranges[index];
    // The ranges count blocks of 1024 floats, so that 64 M indices fit 32-bit counts comfortably.
    size_t begin = size_t(range.firstIndex) * 1024;
    size_t end = std::min(kSumCount, size_t(range.firstIndex + range.indexCount) * 1024);
    job->partial[index] = SumRange(job->data, begin, end);
}

void BM_Jobs_ParallelSum64M(benchmark::State& state)
{
    SumJob job;
    job.data = SumData();
    double result = 0;
    for (auto _ : state)
    {
        uint32_t blocks = uint32_t(kSumCount / 1024);
        uint32_t count = ConfigureRanges(job.ranges, blocks, 256);
        JobFence fence;
        ScheduleJobForEach(fence, &SumRangeJob, &job, count, nullptr);
        SyncFence(fence);
        result = 0;
        for (uint32_t i = 0; i < count; ++i)
            result += job.partial[i];
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
    state.counters["sum"] = result;
}
BENCHMARK(BM_Jobs_ParallelSum64M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TBB_ParallelSum64M(benchmark::State& state)
{
    const float* data = SumData();
    double result = 0;
    for (auto _ : state)
    {
        Arena().execute(
            [&]
            {
                result = tbb::parallel_reduce(
                    tbb::blocked_range<size_t>(0, kSumCount, 1 << 16), 0.0,
                    [data](const tbb::blocked_range<size_t>& range, double sum)
                    { return sum + SumRange(data, range.begin(), range.end()); },
                    [](double a, double b) { return a + b; });
            });
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
    state.counters["sum"] = result;
}
BENCHMARK(BM_TBB_ParallelSum64M)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    SetMainThread();
    CreateJobSystem();
    printf("job system workers: %u (TBB arena: %d threads)\n", GetWorkerCount(), int(GetWorkerCount()) + 1);
    SumData();
    // Warm-up: fill the job system's free lists up to the peak of each benchmark (a million nodes, and up to
    // a million groups alive at once), and start TBB's threads and task pools, before anything is measured.
    {
        JobFence fence;
        ScheduleJobForEach(fence, &EmptyIndexJob, nullptr, kEmptyJobs, nullptr);
        SyncFence(fence);
        std::vector<JobFence> fences(kEmptyJobs);
        for (int round = 0; round < 2; ++round)
        {
            for (JobFence& single : fences)
                ScheduleJob(single, &EmptyJob, nullptr);
            for (JobFence& single : fences)
                SyncFence(single);
        }
        Arena().execute(
            []
            {
                tbb::parallel_for(uint32_t(0), kEmptyJobs, [](uint32_t i) { benchmark::DoNotOptimize(i); });
                tbb::task_group group;
                for (uint32_t i = 0; i < kEmptyJobs; ++i)
                    group.run([] {});
                group.wait();
            });
    }
    const RatioGoal goals[] = {
        {"jobs_foreach_1m_vs_tbb_parallel_for", "BM_Jobs_ForEach1M/real_time",
         "BM_TBB_ParallelForSimple1M/real_time", "<=", 1.5},
        {"jobs_single_groups_1m_vs_tbb_task_group", "BM_Jobs_SingleJobGroups1M/real_time",
         "BM_TBB_TaskGroup1M/real_time", "<=", 1.5},
        {"jobs_parallel_sum_64m_vs_tbb_parallel_reduce", "BM_Jobs_ParallelSum64M/real_time",
         "BM_TBB_ParallelSum64M/real_time", "<=", 1.1},
    };
    int result = RunBenchmarksWithRatios(argc, argv, goals, int(sizeof(goals) / sizeof(goals[0])));
    DestroyJobSystem();
    return result;
}
