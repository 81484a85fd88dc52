#include "Common/RatioReport.h"
#include <cstdio>
#include <map>

namespace
{
// Records the real time per iteration of each run while still printing the usual console table.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nanosPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                nanosPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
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
        auto ours = reporter.nanosPerIteration.find(g.ours);
        auto ref = reporter.nanosPerIteration.find(g.reference);
        if (ours == reporter.nanosPerIteration.end() || ref == reporter.nanosPerIteration.end() || ref->second <= 0)
        {
            printf("RATIO %s n/a goal %s %g\n", g.name.c_str(), g.op.c_str(), g.goal);
            continue;
        }
        printf("RATIO %s %.3f goal %s %g\n", g.name.c_str(), ours->second / ref->second, g.op.c_str(), g.goal);
    }
    return 0;
}
