// What the caller's link carries: vantrel on the sample board with a log of 1,000 callers,
// in UTF-8 and in code page 437. On a fast link (a pseudo-terminal), the bytes of page 1, of
// each step of its pulsing prompt and of page 2, each beside the least a terminal could be
// sent for it (computed from the screens before and after, bench/bench_session.h). On slow
// links (a pipe drained at 2400 and 9600 bit/s, ten bits a byte), how long the caller waits
// for page 1, and from Enter to the first change and to the whole of page 2.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_groups.h"
#include "bench/bench_session.h"

namespace vantrel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Must stay under those 150 ms: a longer silence would not occur before the pulse starts, and the
// bytes of its steps would be counted as the page's.
constexpr auto kQuiet = 60ms;  // the first pulse step comes 150 ms after a page

// The screen a caller is taken to have before page 1, so that the page's lower bound covers
// everything on it.
ScreenGrid blankScreen() {
  ScreenGrid grid;
  grid.cells.fill(Cell{' ', 0x07});
  return grid;
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives index 2, so 3. The list must not be empty; fastPages gives up on an
// empty one before it gets here.
double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The two pages as a fast caller sees them, the bytes of each and of the pulse's steps.
struct Pages {
  ScreenGrid first, second;
};

// Runs one session through page 1, three seconds of pulse and Enter, and returns the two screens.
// With `count` false it leaves no counters behind, which is how slowLinks gets its reference
// pages. On failure the benchmark is marked as skipped and the pages come back as far as they were
// filled.
Pages fastPages(benchmark::State& state, const std::filesystem::path& board, Charset charset,
                bool count) {
  Pages pages;
  CallerSession caller(board, charset);
  if (!caller.readUntilQuiet(kQuiet, 10s) || caller.bytesRead() == 0) {
    state.SkipWithError("page 1 never came");
    return pages;
  }
  pages.first = caller.grid();
  // Taken before the pulse is awaited, so it holds the bytes sent from the start of the session to
  // the end of page 1.
  const std::size_t page1 = caller.bytesRead();
  const std::size_t bound1 = lowerBound(blankScreen(), pages.first, charset);

  std::vector<double> steps, stepBounds;
  // Each turn waits for the first new byte and then for 20 ms of silence, which ends the step.
  // That silence is far shorter than the 150 ms before a step, so two steps are not run together.
  // The deadline is tested only between steps, so a step begun in time is still measured whole.
  for (const auto end = Clock::now() + 3s; Clock::now() < end;) {
    const ScreenGrid before = caller.grid();
    const std::size_t from = caller.bytesRead();
    if (!caller.readUntil([&](const ScreenModel&) { return caller.bytesRead() > from; }, 1s) ||
        !caller.readUntilQuiet(20ms, 1s)) {
      break;
    }
    // Bytes and bound are added in pairs and describe the same change of screen, so the two
    // medians cover the same steps.
    steps.push_back(static_cast<double>(caller.bytesRead() - from));
    stepBounds.push_back(static_cast<double>(lowerBound(before, caller.grid(), charset)));
  }
  // Page 2 is measured against the screen as the pulse left it, not against page 1 as first drawn,
  // and only bytes after this point are charged to it.
  const ScreenGrid atEnter = caller.grid();
  const std::size_t from = caller.bytesRead();
  caller.type("\r");
  // The link is silent just after Enter, so waiting for silence alone could end before the answer
  // begins. A byte has to arrive first.
  caller.readUntil([&](const ScreenModel&) { return caller.bytesRead() > from; }, 5s);
  caller.readUntilQuiet(kQuiet, 5s);
  pages.second = caller.grid();
  // The comparison is of characters, and a pulse changes only colours, so another pulse step
  // cannot pass for page 2.
  if (steps.empty() || sameCharacters(pages.second, atEnter)) {
    state.SkipWithError("no pulse, or no page 2");
    return pages;
  }
  if (count) {
    state.counters["page1_bytes"] = static_cast<double>(page1);
    state.counters["page1_bound"] = static_cast<double>(bound1);
    state.counters["page2_bytes"] = static_cast<double>(caller.bytesRead() - from);
    state.counters["page2_bound"] = static_cast<double>(lowerBound(atEnter, pages.second, charset));
    state.counters["step_bytes"] = median(steps);
    state.counters["step_bound"] = median(stepBounds);
  }
  return pages;
}

// The figures use only the counters fastPages sets, so the returned screens are dropped.
void wireBytes(benchmark::State& state, const std::filesystem::path& board, Charset charset) {
  for (auto _ : state) fastPages(state, board, charset, true);
}

// A fast session first supplies the two finished pages. Then each speed gets a session of its own,
// timed until its screen shows the same characters.
void slowLinks(benchmark::State& state, const std::filesystem::path& board, Charset charset) {
  for (auto _ : state) {
    const Pages pages = fastPages(state, board, charset, false);
    for (int bits : {2400, 9600}) {
      const std::string at = std::to_string(bits);
      // Ten bits a byte turn 2400 bit/s into 240 bytes a second, and 9600 into 960.
      CallerSession caller(board, charset, bits / 10.0);
      // The returned test refers to the page and the session without copying them, so both must
      // outlive the wait. It ignores colours, since the pulse may be at another step than when the
      // reference was taken.
      auto shows = [&](const ScreenGrid& page) {
        return [&](const ScreenModel&) { return sameCharacters(caller.grid(), page); };
      };
      if (!caller.readUntil(shows(pages.first), 120s)) {
        state.SkipWithError("page 1 never came over the slow link");
        return;
      }
      // Ends at the last read rather than at the present moment, so the time spent comparing
      // screens afterwards is not counted.
      state.counters["page1_s_" + at] =
          std::chrono::duration<double>(caller.lastRead() - caller.started()).count();
      caller.readFor(3s);  // the prompt pulses, as far as the link carries it
      const ScreenGrid before = caller.grid();
      const auto typed = Clock::now();
      caller.type("\r");
      // Waits for a changed character, so pulse steps still in the slow link do not count as the
      // effect of Enter.
      if (!caller.readUntil(
              [&](const ScreenModel&) { return !sameCharacters(caller.grid(), before); }, 60s)) {
        state.SkipWithError("Enter had no effect over the slow link");
        return;
      }
      state.counters["enter_s_" + at] =
          std::chrono::duration<double>(caller.lastRead() - typed).count();
      if (!caller.readUntil(shows(pages.second), 120s)) {
        state.SkipWithError("page 2 never came over the slow link");
        return;
      }
      // Counted from the same keystroke as enter_s, so it includes that time.
      state.counters["page2_s_" + at] =
          std::chrono::duration<double>(caller.lastRead() - typed).count();
    }
  }
}

std::optional<double> counterOf(const Results& results, const std::string& name,
                                const std::string& counter) {
  return results.counter(name, counter);
}

std::string bytesText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f B", value);
  return text;
}

}  // namespace

// Registers the runs and the figures drawn from them. A figure finds its values by benchmark and
// counter name, so these strings must match the ones the runs set.
void registerScreenBenchmarks(const BenchData& data) {
  const std::filesystem::path board = makeSampleBoard(data, "screen_board");
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    const std::string in = std::string(" (") + charsetName(charset) + ")";
    const std::string wire = std::string("screen/wire/") + charsetName(charset);
    const std::string slow = std::string("screen/slow/") + charsetName(charset);
    benchmark::RegisterBenchmark(wire.c_str(), wireBytes, board, charset)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->Repetitions(1);
    benchmark::RegisterBenchmark(slow.c_str(), slowLinks, board, charset)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->Repetitions(1);

    // The outer lambda is used only within this turn of the loop and may refer to its locals. The
    // inner one is kept until there are results, so it copies the names it needs.
    auto against = [&](std::string what, std::string bytes, std::string bound, std::string target) {
      addFigure({what + in + ": bytes / their lower bound", target,
                 [=](const Results& results) -> std::optional<FigureValue> {
                   auto sent = counterOf(results, wire, bytes);
                   auto least = counterOf(results, wire, bound);
                   if (!sent || !least || *least <= 0) return std::nullopt;
                   char text[96];
                   std::snprintf(text, sizeof text, "%s / %s = %.2fx", bytesText(*sent).c_str(),
                                 bytesText(*least).c_str(), *sent / *least);
                   // Only page 1 has a limit: 2200 bytes against a bound of 2000 is 1.10x and
                   // meets it. The other figures have an empty target and count as met.
                   return FigureValue{text, bytes != "page1_bytes" || *sent / *least <= 1.15};
                 }});
    };
    against("page 1", "page1_bytes", "page1_bound", "<= 1.15x");
    against("each step of the pulse (median)", "step_bytes", "step_bound", "");
    against("page 2", "page2_bytes", "page2_bound", "");
    addFigure({"page 2 / page 1" + in, "<= 35%",
               [=](const Results& results) -> std::optional<FigureValue> {
                 auto first = counterOf(results, wire, "page1_bytes");
                 auto second = counterOf(results, wire, "page2_bytes");
                 if (!first || !second || *first <= 0) return std::nullopt;
                 char text[32];
                 std::snprintf(text, sizeof text, "%.0f%%", 100 * *second / *first);
                 // Judged on the unrounded ratio: 0.354 is shown as 35% but misses the target.
                 return FigureValue{text, *second / *first <= 0.35};
               }});
    // The lambda below copies only the pointer, which stays valid because string literals last as
    // long as the program.
    for (const char* bits : {"2400", "9600"}) {
      addFigure({std::string("at ") + bits + " bit/s" + in +
                     ": page 1 shown; Enter to the first change; Enter to page 2 shown",
                 "", [=](const Results& results) -> std::optional<FigureValue> {
                   auto page1 = counterOf(results, slow, std::string("page1_s_") + bits);
                   auto enter = counterOf(results, slow, std::string("enter_s_") + bits);
                   auto page2 = counterOf(results, slow, std::string("page2_s_") + bits);
                   if (!page1 || !enter || !page2) return std::nullopt;
                   char text[96];
                   std::snprintf(text, sizeof text, "%.1f s; %.2f s; %.1f s", *page1, *enter,
                                 *page2);
                   return FigureValue{text, true};
                 }});
    }
  }
}

}  // namespace vantrel::bench
