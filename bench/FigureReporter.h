#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

// Console output without colour codes (so every FIGURE line starts its line),
// keeping the median of every benchmark for the FIGURE lines.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter()
        : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median in the benchmark's unit, or -1 when it did not run.
    double median(const std::string &name) const {
        const auto it = medians.find(name);
        return it == medians.end() ? -1.0 : it->second;
    }

    std::map<std::string, double> medians;
};
