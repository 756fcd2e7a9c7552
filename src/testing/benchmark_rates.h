#pragma once
// The console report of a benchmark program that remembers each benchmark's items per second (the
// median where repetitions were asked for, else its run), so that the program can print its
// ratios to its peers at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end()) continue;
            // with repetitions the median stands for the benchmark
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = it->second.value;
            else if (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.function_name))
                rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

protected:
    std::map<std::string, double> rates, medians;
};
