// The console output of a comparison benchmark followed by a summary: milliseconds per frame of pairs
// of runs (ours and libyuv's) and their ratio. Each program's main hands its title and pairs to
// RunWithRatios.
#ifndef ORVANE_BENCH_RATIO_REPORTER_H
#define ORVANE_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// One summary line: its label and the function names of our run and of libyuv's.
struct RatioLine {
  const char* label;
  const char* ours;
  const char* theirs;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(const char* title, std::vector<RatioLine> lines) : title_(title), lines_(std::move(lines)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
        ms_[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the benchmark's unit (ms)
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%s\n", title_);
    for (const RatioLine& l : lines_) Line(l.label, l.ours, l.theirs);
  }

 private:
  void Line(const char* label, const std::string& ours, const std::string& theirs) {
    if (ms_.count(ours) == 0 || ms_.count(theirs) == 0) return;
    std::printf("  %s  ours %8.3f  libyuv %8.3f  ratio %.2f\n", label, ms_[ours], ms_[theirs],
                ms_[ours] / ms_[theirs]);
  }
  const char* title_;
  std::vector<RatioLine> lines_;
  std::map<std::string, double> ms_;
};

// The body of a comparison benchmark's main.
inline int RunWithRatios(int argc, char** argv, const char* title, std::vector<RatioLine> lines) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(title, std::move(lines));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support

#endif
