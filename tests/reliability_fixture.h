// Boards (test::TestSystem with iniText()) and runs of the plug-in on them: in this process
// on the scripted host, or as a `vantrel` process. Shared by the tests of hostile
// input, of faults and of load; every field of their callers follows from a number, and
// their layout puts the callers' rows where a trace shows them plainly.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "callerlog/caller_record.h"
#include "host/os/file_descriptor.h"
#include "host/program/run_hosted.h"
#include "host/scripted/key_script.h"
#include "host/trace/trace.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

extern char** environ;

namespace vantrel::test {

namespace fs = std::filesystem;

// Where the columns stand in iniText(): a page's callers on rows 6 to 17, the name first at
// column 4, every prompt on row 24.
inline constexpr int kFirstRow = 6;
inline constexpr int kNameColumn = 4;

// A complete VANTREL.INI with still prompts (delay 0) and 12 callers a page. `changes` sets
// keys to other values (a key set to nothing is left out); keys not in the list are added.
inline std::string iniText(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes = {}) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"bbsname", "Test Board"}, {"ansiname", "BACK"}, {"entertext", "Bye"}, {"moretext", "More"},
      {"userperscreen", "12"},   {"entries", "20"},    {"enterx", "20"},     {"entery", "24"},
      {"morex", "20"},           {"morey", "24"},      {"delay", "0"},       {"farbe1", "14"},
      {"farbe2", "11"},          {"farbe3", "10"},     {"farbe4", "8"},      {"farbe5", "10"},
      {"farbe6", "13"},          {"farbe7", "7"},      {"farbe8", "15"},     {"namesx", "4"},
      {"namesy", "6"},           {"datex", "31"},      {"datey", "6"},       {"timeinx", "39"},
      {"timeiny", "6"},          {"timeoutx", "47"},   {"timeouty", "6"},    {"onlinex", "54"},
      {"onliney", "6"},          {"baudx", "70"},      {"baudy", "6"},       {"minusx", "45"},
      {"minusy", "6"},           {"nodex", "63"},      {"nodey", "6"},       {"showname", "1"},
      {"showdate", "1"},         {"showtimein", "1"},  {"showtimeout", "1"}, {"showonline", "1"},
      {"showbaud", "1"},         {"show[-]", "1"},     {"shownode", "1"}};
  std::string text;
  for (const auto& [key, value] : keys) {
    std::optional<std::string> shown = value;
    for (const auto& [changedKey, changedValue] : changes) {
      if (changedKey == key) shown = changedValue;
    }
    if (shown) text += key + " = " + *shown + "\n";
  }
  for (const auto& [changedKey, changedValue] : changes) {
    bool known = false;
    for (const auto& [key, value] : keys) known = known || key == changedKey;
    if (!known && changedValue) text += changedKey + " = " + *changedValue + "\n";
  }
  return text;
}

// Caller `i` of a made-up board: every field follows from i, so a row on the screen tells
// which record it came from and whether all of it arrived.
inline CallerRecord numberedCaller(int i) {
  CallerRecord r;
  r.loginDay = static_cast<std::uint8_t>(1 + i % 28);
  r.loginMonth = static_cast<std::uint8_t>(1 + i % 12);
  r.loginHour = static_cast<std::uint8_t>(i % 24);
  r.loginMinute = static_cast<std::uint8_t>(i % 60);
  r.logoutHour = static_cast<std::uint8_t>((i + 1) % 24);
  r.logoutMinute = static_cast<std::uint8_t>(i * 7 % 60);
  char name[32];
  std::snprintf(name, sizeof name, "Caller %06d", i);
  r.name = name;
  r.baud = 2400 * (1 + i % 5);
  r.node = static_cast<std::int16_t>(1 + i % 3);
  r.flags = i % 10 == 7 ? kHiddenUserFlag : 0;
  return r;
}

// Callers 0 to `count` - 1, oldest first.
inline std::vector<CallerRecord> numberedCallers(int count) {
  std::vector<CallerRecord> records;
  for (int i = 0; i < count; ++i) records.push_back(numberedCaller(i));
  return records;
}

// The callers' rows a trace shows, in the order drawn: the texts printed after each
// gotoXY to rows 6 to 17, a new row starting at each gotoXY to the name column.
inline std::vector<std::vector<std::string>> callerRows(const std::vector<std::string>& trace) {
  std::vector<std::vector<std::string>> rows;
  bool inRow = false;
  for (const std::string& line : trace) {
    int column = 0;
    int row = 0;
    if (std::sscanf(line.c_str(), "gotoXY %d %d", &column, &row) == 2) {
      inRow = row >= kFirstRow && row < kFirstRow + 12;
      if (inRow && column == kNameColumn) rows.emplace_back();
    } else if (inRow && line.starts_with("printText ") && !rows.empty()) {
      rows.back().push_back(unquoteTrace(std::string_view(line).substr(10)));
    } else if (!line.starts_with("setColor ")) {
      inRow = false;
    }
  }
  return rows;
}

// The names of the callers shown, in the order drawn.
inline std::vector<std::string> shownNames(const std::vector<std::string>& trace) {
  std::vector<std::string> names;
  for (const auto& row : callerRows(trace)) names.push_back(row.empty() ? "" : row[0]);
  return names;
}

// A board of 30 callers whose page prompt pulses and redraws itself, so a host writes all the
// time while the caller waits; arguments() start a `vantrel` process on it.
class PulsingBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.writeIni(iniText({{"delay", "50"}}));
    board_.writeLog(numberedCallers(30));
  }
  std::vector<std::string> arguments() const { return {"--system-dir", board_.dir().string()}; }

  TestSystem board_;
};

struct RunResult {
  RunEnded::Why why;
  std::vector<std::string> trace;
};

// A run of the plug-in in this process, the caller played from `keys`.
inline RunResult runOn(TestSystem& board, std::vector<std::string> arguments, std::string_view keys,
                       std::pmr::memory_resource* memory = std::pmr::get_default_resource()) {
  std::vector<std::string> trace = board.run(keys, std::move(arguments), memory);
  return {board.lastEnd, std::move(trace)};
}

}  // namespace vantrel::test
