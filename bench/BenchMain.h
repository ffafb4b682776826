// The main of every Google Benchmark program in bench/. Google Benchmark alone exits 0
// whatever became of the cases; these programs exit non-zero, with the reason on
// standard error, when a case could not be measured (it reported an error through
// SkipWithError), when the filter selects no case, and when setting up or a check
// throws (a fixture that cannot be made, a failed command), so that a script or the
// test command that runs them sees the failure.
#pragma once

#include <functional>

namespace bench {

// Runs the cases that the command line selects, shown and written in the formats it
// asks for (--benchmark_format, --benchmark_out). False, after naming on standard
// error each case that could not be measured, when any could not or when no case was
// selected. A case's error hidden by --benchmark_display_aggregates_only (one
// repetition of several failed) is not seen.
bool RunSelectedBenchmarks();

// Reads Google Benchmark's flags from the command line (--help and an argument it does
// not know end the program, as BENCHMARK_MAIN does) and calls run with what is left
// (the program's name), which sets up what the cases need and calls
// RunSelectedBenchmarks. Answers the exit status: EXIT_SUCCESS only when run answered
// true. An exception out of run is reported with the program's name and answers
// EXIT_FAILURE.
int BenchmarkMain(int argc, char** argv, const std::function<bool(int& argc, char** argv)>& run);
// The same for a program whose cases need nothing set up.
int BenchmarkMain(int argc, char** argv);

}  // namespace bench
