// vantrel_bench DIR [BENCHMARK_OPTION...]: makes its files in a new directory under DIR,
// runs every benchmark (repetitions interleaved at random, medians kept) and prints the
// table of figures. Options go to Google Benchmark (--benchmark_filter=... and the like).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_figures.h"
#include "bench/bench_groups.h"

int main(int argc, char** argv) {
  using namespace vantrel::bench;
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: vantrel_bench DIR [BENCHMARK_OPTION...]\n");
    return 2;
  }
  std::vector<char*> args = {argv[0],
                             const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                             const_cast<char*>("--benchmark_display_aggregates_only=true")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  const BenchData data = makeBenchData(argv[1]);
  RemovedAtExit cleanup(data.directory);
  registerScanBenchmarks(data);
  registerRunBenchmarks(data);
  registerWaitBenchmarks(data);
  registerScreenBenchmarks(data);

  Results results;
  KeepingReporter reporter(results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printFigures(results);
  return 0;
}
