/*
 * Passes every report of the library's display reporter through a wrapper that collects each
 * case's error on its way through, so the shown output stays as the flags ask.
 * RunSelectedBenchmarks runs the selection with that wrapper and turns an empty selection or any
 * collected error into false. BenchmarkMain reads the flags before calling run and shuts the
 * library down after it, whether run answered or threw.
 */
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace bench {
namespace {

// Passes everything to the reporter that shows the results and notes each case that
// reported an error, once per case and message.
class ErrorNotingReporter final : public benchmark::BenchmarkReporter {
 public:
  // The streams are taken from the shown reporter so that whatever the library writes through this
  // one lands where the shown results go.
  explicit ErrorNotingReporter(benchmark::BenchmarkReporter& shown) : shown_(shown) {
    SetOutputStream(&shown.GetOutputStream());
    SetErrorStream(&shown.GetErrorStream());
  }

  bool ReportContext(const Context& context) override { return shown_.ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string failure = run.benchmark_name() + ": " + run.error_message;
      // The key joins name and message: a repeated case with the same error is listed once, and a
      // new message of the same case is listed again. noted_ only answers "seen", and failures_
      // keeps the order of first appearance.
      if (run.error_occurred && noted_.insert(failure).second) failures_.push_back(failure);
    }
    shown_.ReportRuns(runs);
  }
  void Finalize() override { shown_.Finalize(); }

  const std::vector<std::string>& failures() const { return failures_; }

 private:
  benchmark::BenchmarkReporter& shown_;
  std::set<std::string> noted_;
  std::vector<std::string> failures_;
};

}  // namespace

bool RunSelectedBenchmarks() {
  // The reporter of --benchmark_format, owned by the library.
  ErrorNotingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
  const size_t selected = benchmark::RunSpecifiedBenchmarks(&reporter);
  // Flushing first keeps the results ahead of the messages below when both streams share a
  // terminal or file.
  std::fflush(stdout);
  if (selected == 0) std::fprintf(stderr, "No benchmark case was selected.\n");
  for (const std::string& failure : reporter.failures())
    std::fprintf(stderr, "Could not be measured: %s\n", failure.c_str());
  // For example, three cases selected and one skipped with an error gives selected 3 and one
  // failure, so the answer is false.
  return selected > 0 && reporter.failures().empty();
}

int BenchmarkMain(int argc, char** argv, const std::function<bool(int& argc, char** argv)>& run) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  bool ok = false;
  try {
    ok = run(argc, argv);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", std::filesystem::path(argv[0]).filename().c_str(), e.what());
  }
  // Reached after a caught exception as well, so the library is always shut down before exit.
  benchmark::Shutdown();
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

int BenchmarkMain(int argc, char** argv) {
  return BenchmarkMain(argc, argv, [](int&, char**) { return RunSelectedBenchmarks(); });
}

}  // namespace bench
