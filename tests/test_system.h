// A throw-away BBS system directory for tests, and runs of the plug-in on a scripted host
// whose trace is kept in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "callerlog/caller_record.h"
#include "host/host_services.h"
#include "host/screen/screen_model.h"
#include "host/scripted/key_script.h"
#include "host/scripted/key_script_player.h"
#include "host/trace/trace.h"
#include "host/trace/tracing_host.h"

namespace vantrel::test {

// A directory that is removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The hosts' whole-file reader and writer (host/os/file_io.h), for tests: a file that
// cannot be written fails the test; one that cannot be read reads as empty.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);
// A drop file's text: `lines` (line 1 first), each ended with CR LF, as boards write them.
std::string dropFileText(const std::vector<std::string>& lines);
// A directory made under `top` whose path is longer than 240 bytes: no path the plug-in
// builds from it may be cut.
std::filesystem::path makeLongDirectory(const std::filesystem::path& top);
// The values of a board whose system and config directory is `dir`.
HostValues boardAt(const std::filesystem::path& dir, std::int16_t node = 1,
                   std::string detail = "");

// `word` quoted for a POSIX shell.
std::string shellQuote(std::string_view word);

// What a shell command did, with no input: its exit status (-1 when a signal ended it) and
// its standard output and error together.
struct ShellOutcome {
  int status;
  std::string out;
};
ShellOutcome runShell(const std::string& command);

// A row of `screen` as UTF-8 without its trailing blanks; every row of it so.
std::string shownRow(const ScreenModel& screen, int row);
std::vector<std::string> shownRows(const ScreenModel& screen);

// The column (from 1) at which `text` starts in a row of UTF-8, 0 if absent.
int columnOf(std::string_view row, std::string_view text);

// Whether a screen shows `text` somewhere on `row`: for waiting until a caller sees it.
inline std::function<bool(const ScreenModel&)> shows(int row, std::string text) {
  return [=](const ScreenModel& s) { return s.rowText(row).find(text) != std::string::npos; };
}

// A complete VANTREL.INI: every key, `entries` 20, `userperscreen` 12, `delay` 50.
std::string completeIni();
// `ini` with the line of `key` replaced by `key = value`, or removed when value is empty.
std::string withKey(std::string ini, std::string_view key, std::string_view value);

// A caller that every scan shows: node `node`, a name made from `number`.
CallerRecord caller(int number, std::int16_t node = 1);
std::string logOf(const std::vector<CallerRecord>& records);

// The keys of a script, which must be valid.
std::vector<KeyStep> keys(std::string_view script);

// The scripted host as vantrel's main makes it: the trace around a key-script player.
// Tests run the plug-in on `host`.
struct ScriptedHost {
  ScriptedHost(HostValues values, std::filesystem::path screenDirectory, std::vector<KeyStep> steps,
               TraceSink& trace)
      : player(std::move(values), std::move(screenDirectory), std::move(steps)),
        host(player, trace, false) {}

  KeyScriptPlayer player;
  TracingHost host;
};

// A board's system directory (BINLOG.PB, VANTREL.INI, USERDOES.<node>; test::completeIni()
// until a test writes another), and runs of the plug-in on it on the scripted host.
class TestSystem {
 public:
  TestSystem();
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path file(std::string_view name) const { return dir_.path() / name; }
  void writeIni(std::string_view text);
  void writeLog(std::string_view bytes);
  void writeLog(const std::vector<CallerRecord>& records) { writeLog(logOf(records)); }
  HostValues values(std::int16_t node = 1, std::string detail = "") const;

  // Runs the plug-in with `arguments` (the program's name is added first) and returns
  // the whole trace.
  std::vector<std::string> run(
      std::string_view keyScript, std::vector<std::string> arguments = {},
      std::pmr::memory_resource* memory = std::pmr::get_default_resource());

  RunEnded::Why lastEnd = RunEnded::Why::returnedToHost;
  std::int16_t node = 1;

 private:
  TempDir dir_;
};

// `text` quoted as the trace quotes it.
inline std::string quoteTrace(std::string_view text) {
  return quoteTraceString(text);
}

// The bytes of a string quoted as the trace quotes it ("..." with \" \\ \xHH).
std::string unquoteTrace(std::string_view quoted);

// The trace lines from the first that starts with `from` on; the whole trace if none.
std::vector<std::string> traceFrom(const std::vector<std::string>& trace, std::string_view from);
// The lines of `trace` that start with `prefix`.
std::vector<std::string> linesStarting(const std::vector<std::string>& trace,
                                       std::string_view prefix);

}  // namespace vantrel::test
