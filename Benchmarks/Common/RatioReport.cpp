#include "Common/RatioReport.h"
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
// Records the real time per iteration of each run while still printing the usual console table. With
// --benchmark_repetitions every repetition is kept and the ratios use their median, which steadies them on a
// noisy machine; when only aggregates are reported, the median aggregate serves.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_Samples[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_Medians[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Nanoseconds per iteration of the named benchmark, or a negative value when it did not run.
    double TimeOf(const std::string& name)
    {
        auto samples = m_Samples.find(name);
        if (samples != m_Samples.end() && !samples->second.empty())
        {
            std::vector<double>& times = samples->second;
            std::sort(times.begin(), times.end());
            size_t middle = times.size() / 2;
            return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
        }
        auto median = m_Medians.find(name);
        return median != m_Medians.end() ? median->second : -1.0;
    }

private:
    std::map<std::string, std::vector<double>> m_Samples;
    std::map<std::string, double> m_Medians;
};
} // namespace

int RunBenchmarksWithRatios(int argc, char** argv, const RatioGoal* goals, int goalCount)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int i = 0; i < goalCount; ++i)
    {
        const RatioGoal& g = goals[i];
        double ours = reporter.TimeOf(g.ours);
        double reference = reporter.TimeOf(g.reference);
        if (ours < 0 || reference <= 0)
        {
            printf("RATIO %s n/a goal %s %g\n", g.name.c_str(), g.op.c_str(), g.goal);
            continue;
        }
        printf("RATIO %s %.3f goal %s %g\n", g.name.c_str(), ours / reference, g.op.c_str(), g.goal);
    }
    return 0;
}
