#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

// The records benchmarks' main: runs the benchmarks and prints the last
// "ratio" counter a run reported as "`what`: R (goal <= `goal`)".
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("ratio");
            if (it != run.counters.end())
                m_ratio = it->second.value;
        }
    }
    double Ratio() const { return m_ratio; }

private:
    double m_ratio = 0;
};

inline int RunWithRatio(int argc, char** argv, const char* what, const char* goal)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Ratio() > 0)
        std::printf("%s: %.2f (goal <= %s)\n", what, reporter.Ratio(), goal);
    benchmark::Shutdown();
    return 0;
}
