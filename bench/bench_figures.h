// The figures the benchmark command prints at its end: each a ratio of two benchmarks run
// side by side in the same run, or a count, beside the figure it should meet.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::bench {

// The median of every benchmark's repetitions, by benchmark name.
struct Measured {
  double realNs = 0;  // real time of one iteration
  std::map<std::string, double> counters;
};

class Results {
 public:
  void add(const std::string& name, Measured measured) { byName_[name] = std::move(measured); }
  const Measured* find(const std::string& name) const;
  // realNs of `a` over realNs of `b`, when both ran.
  std::optional<double> ratio(const std::string& a, const std::string& b) const;
  std::optional<double> counter(const std::string& name, const std::string& counter) const;

 private:
  std::map<std::string, Measured> byName_;
};

struct FigureValue {
  std::string shown;
  bool met;
};

struct Figure {
  std::string what;
  std::string target;
  // Nothing when the benchmarks behind the figure did not run.
  std::function<std::optional<FigureValue>(const Results&)> measure;
};

// Figures are added by each group of benchmarks as it registers them, in table order.
void addFigure(Figure figure);
// A ratio of two benchmarks' times that meets the target when it is at most `limit`.
void addRatioFigure(std::string what, std::string numerator, std::string denominator, double limit);
// A line of the table that says why a figure is missing.
void addMissingFigure(std::string what, std::string target, std::string why);

// Passes every run to the console as usual and keeps the medians (or the single run of a
// benchmark without repetitions).
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  explicit KeepingReporter(Results& results) : results_(results) {}
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;

 private:
  Results& results_;
};

// The table of every figure, as Markdown.
void printFigures(const Results& results);

}  // namespace vantrel::bench
