// Waiting at a pulsing prompt on the terminal host.
#include "bench/bench_figures.h"
#include "bench/bench_groups.h"

namespace vantrel::bench {

void registerWaitBenchmarks(const BenchData&) {
  const std::string why = "terminal host not built yet";
  addMissingFigure("terminal host at a pulsing prompt: CPU over 10 s", "< 1% of a core", why);
  addMissingFigure("wake-ups a second while waiting", "<= 500", why);
  addMissingFigure("7,000 polls / the set pace (1.05 s)", "within 1%", why);
  addMissingFigure("a key seen after it is typed", "<= 1 ms", why);
}

}  // namespace vantrel::bench
