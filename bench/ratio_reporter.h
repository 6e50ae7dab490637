// The console output of a comparison benchmark followed by a summary: milliseconds per frame of pairs
// of runs (ours and the peer's, libyuv by default) and their ratio. Each program's main hands its title
// and pairs to RunWithRatios. With repetitions (--benchmark_repetitions) a pair takes the fastest run of
// each side, the one least disturbed by other work on the machine.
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
  RatioReporter(const char* title, std::vector<RatioLine> lines, const char* peer, bool throughput)
      : title_(title), lines_(std::move(lines)), peer_(peer), throughput_(throughput) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations > 0 && !r.error_occurred && r.run_type == Run::RT_Iteration) {
        const double ms = r.GetAdjustedRealTime();  // in the benchmark's unit (ms)
        auto it = ms_.find(r.run_name.function_name);
        if (it == ms_.end() || ms < it->second) ms_[r.run_name.function_name] = ms;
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
    const double a = ms_[ours], b = ms_[theirs];
    if (throughput_) {  // also the throughput ratio, ours / the peer's (above 1: ours is faster)
      std::printf("  %s  ours %8.3f  %s %8.3f  ratio %.2f  throughput %.2f\n", label, a, peer_, b, a / b, b / a);
    } else {
      std::printf("  %s  ours %8.3f  %s %8.3f  ratio %.2f\n", label, a, peer_, b, a / b);
    }
  }
  const char* title_;
  std::vector<RatioLine> lines_;
  const char* peer_;
  bool throughput_;
  std::map<std::string, double> ms_;
};

// The times of a paired benchmark, which runs ours and libjpeg-turbo's alternately in one loop so that
// both meet the same machine load: Add one pair per iteration (seconds), then Report sets the counters
// ours_ms and turbo_ms (mean times), turbo/ours (the throughput ratio of the means) and best_turbo/ours
// (of the fastest runs, on a shared machine the least disturbed by other work).
class PairedTimes {
 public:
  void Add(double ours, double turbo) {
    ours_ += ours;
    turbo_ += turbo;
    if (ours < oursBest_) oursBest_ = ours;
    if (turbo < turboBest_) turboBest_ = turbo;
  }
  void Report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0) return;
    state.counters["ours_ms"] = 1e3 * ours_ / n;
    state.counters["turbo_ms"] = 1e3 * turbo_ / n;
    state.counters["turbo/ours"] = ours_ > 0 ? turbo_ / ours_ : 0;
    state.counters["best_turbo/ours"] = oursBest_ > 0 ? turboBest_ / oursBest_ : 0;
  }

 private:
  double ours_ = 0, turbo_ = 0, oursBest_ = 1e9, turboBest_ = 1e9;
};

// The body of a comparison benchmark's main. `peer` names the other side in the summary; `throughput`
// adds the inverse ratio to every line.
inline int RunWithRatios(int argc, char** argv, const char* title, std::vector<RatioLine> lines,
                         const char* peer = "libyuv", bool throughput = false) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(title, std::move(lines), peer, throughput);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support

#endif
