#pragma once
// Collects the per-iteration times of named benchmark runs and prints the RATIO lines that compare ours
// with the reference measured in the same run:  RATIO <name> <ours / reference> goal <op> <number>
#include <benchmark/benchmark.h>
#include <string>

struct RatioGoal
{
    std::string name;       // printed name of the comparison
    std::string ours;       // benchmark name (as registered) of our implementation
    std::string reference;  // benchmark name of the reference
    std::string op;         // "<=" or ">="
    double goal;
};

// Runs every registered benchmark, then prints one RATIO line per goal. Returns the process exit code.
int RunBenchmarksWithRatios(int argc, char** argv, const RatioGoal* goals, int goalCount);
