// The groups of benchmarks. Each registers its benchmarks and the figures drawn from them.
#pragma once

#include "bench/bench_data.h"

namespace vantrel::bench {

void registerScanBenchmarks(const BenchData& data);
void registerRunBenchmarks(const BenchData& data);
void registerWaitBenchmarks(const BenchData& data);
void registerScreenBenchmarks(const BenchData& data);

}  // namespace vantrel::bench
