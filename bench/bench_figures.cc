/*
 * Keeps what the benchmarks measured and turns it into the closing table. Figures are closures put
 * in one process-wide list before the benchmarks run. KeepingReporter then fills a Results during
 * the run, and printFigures hands it to each closure. Registering, running and printing must come
 * in that order, or figures have nothing to read.
 */
#include "bench/bench_figures.h"

#include <cstdio>

namespace vantrel::bench {
namespace {

std::vector<Figure>& figures() {
  static std::vector<Figure> all;
  return all;
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace

const Measured* Results::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &it->second;
}

std::optional<double> Results::ratio(const std::string& a, const std::string& b) const {
  const Measured* top = find(a);
  const Measured* bottom = find(b);
  // 3,400 ns over 2,000 ns gives 1.7. A missing benchmark or a lower time of 0 gives nothing.
  if (top == nullptr || bottom == nullptr || bottom->realNs <= 0) return std::nullopt;
  return top->realNs / bottom->realNs;
}

std::optional<double> Results::counter(const std::string& name, const std::string& counter) const {
  const Measured* measured = find(name);
  if (measured == nullptr) return std::nullopt;
  auto it = measured->counters.find(counter);
  if (it == measured->counters.end()) return std::nullopt;
  return it->second;
}

void addFigure(Figure figure) {
  figures().push_back(std::move(figure));
}

void addRatioFigure(std::string what, std::string numerator, std::string denominator,
                    double limit) {
  addFigure({std::move(what), format("<= %.2fx", limit),
             [=](const Results& results) -> std::optional<FigureValue> {
               std::optional<double> ratio = results.ratio(numerator, denominator);
               if (!ratio) return std::nullopt;
               // The test uses the unrounded ratio: with a limit of 1.7, 1.704 is shown as 1.70x
               // and still misses.
               return FigureValue{format("%.2fx", *ratio), *ratio <= limit};
             }});
}

void addMissingFigure(std::string what, std::string target, std::string why) {
  addFigure(
      {std::move(what), std::move(target), [why](const Results&) -> std::optional<FigureValue> {
         // Having a value, the row shows why in place of "not run", but it still counts as missed.
         return FigureValue{why, false};
       }});
}

bool KeepingReporter::ReportContext(const Context& context) {
  return ConsoleReporter::ReportContext(context);
}

void KeepingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    const bool single = run.repetitions <= 1 && run.run_type == Run::RT_Iteration;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // With 7 repetitions, the single runs and the other aggregates are passed over and the median
    // alone is kept.
    if (run.error_occurred || (!single && !median)) continue;
    Measured measured;
    // The adjusted time is in the run's own unit: 250 in microseconds becomes 250 * 1e9 / 1e6 =
    // 250,000 ns.
    measured.realNs = run.GetAdjustedRealTime() *
                      benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                      benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [name, value] : run.counters) measured.counters[name] = value.value;
    // Filed under the bare name, without the suffixes the library adds for options such as
    // repetitions, so that figures find it as it was registered.
    results_.add(run.run_name.function_name, std::move(measured));
  }
  ConsoleReporter::ReportRuns(runs);
}

void printFigures(const Results& results) {
  std::printf("\n| figure | measured | target | met |\n|---|---|---|---|\n");
  int missed = 0;
  for (const Figure& figure : figures()) {
    std::optional<FigureValue> value = figure.measure(results);
    std::string shown = value ? value->shown : "not run";
    // A figure without a value counts as missed.
    const bool met = value && value->met;
    missed += met ? 0 : 1;
    std::printf("| %s | %s | %s | %s |\n", figure.what.c_str(), shown.c_str(),
                figure.target.c_str(), met ? "yes" : "NO");
  }
  std::printf("\n%d of %zu figures met.\n", static_cast<int>(figures().size()) - missed,
              figures().size());
}

}  // namespace vantrel::bench
