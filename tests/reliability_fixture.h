// Boards (test::TestSystem with iniText()) and runs of the plug-in on them: in this process
// on the scripted host, or as a `vantrel` process. Shared by the tests of hostile
// input, of faults and of load; every field of their callers follows from a number, and
// their layout puts the callers' rows where a trace shows them plainly.
#pragma once

#include <fcntl.h>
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

inline std::string recordBytes(const CallerRecord& record) {
  RecordBytes bytes = encodeCallerRecord(record);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The callers' rows a trace shows, in the order drawn: the texts printed after each
// gotoXY to rows 6 to 17, a new row starting at each gotoXY to the name column.
inline std::vector<std::vector<std::string>> shownRows(const std::vector<std::string>& trace) {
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
  for (const auto& row : shownRows(trace)) names.push_back(row.empty() ? "" : row[0]);
  return names;
}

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

// Starts `vantrel` with `arguments`, its standard output and error going to the files
// named (or nowhere), its standard input /dev/null.
// Starts `vantrel` with `arguments` and `actions` (which it destroys); -1 if it cannot.
inline pid_t spawnVantrelWith(const std::vector<std::string>& arguments,
                              posix_spawn_file_actions_t& actions) {
  std::vector<std::string> words = {VANTREL_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

inline pid_t spawnVantrel(const std::vector<std::string>& arguments,
                          const fs::path& outPath = "/dev/null",
                          const fs::path& errPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  return spawnVantrelWith(arguments, actions);
}

// The exit status of `pid`, or 128 + the signal that ended it.
inline int waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

// Runs `vantrel` with `arguments` to its end.
inline ProcessResult runVantrel(const std::vector<std::string>& arguments) {
  TempDir outputs;
  const fs::path out = outputs.path() / "stdout";
  const fs::path err = outputs.path() / "stderr";
  int status = waitForExit(spawnVantrel(arguments, out, err));
  return {status, readFile(out), readFile(err)};
}

// A vantrel process on descriptors of the test's choosing: its caller's connection (a pipe
// or a terminal) on standard input and output, as a BBS hands a door program its caller.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `vantrel` with `arguments`; `in`, `out` and `err` become its standard input,
  // output and error.
  Connection(const std::vector<std::string>& arguments, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_ = spawnVantrelWith(arguments, actions);
  }
  // Starts `vantrel` with `arguments` and the descriptors that `actions` (which it
  // destroys) give it.
  Connection(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions)
      : pid_(spawnVantrelWith(arguments, actions)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  struct End {
    int status;         // the exit status, or 128 + the signal that ended it
    double cpuSeconds;  // what the process spent, user and system
  };
  // Waits up to `limit` for the process to end; nothing when it has not (it is killed when
  // the connection goes). `drain`, when given, is read meanwhile so that output never
  // blocks the process.
  std::optional<End> waitForEnd(Clock::duration limit, int drain = -1) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (drain >= 0) readAvailable(drain, drained_);
      int status = 0;
      struct rusage usage {};
      if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        ended_ = true;
        double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return End{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), cpu};
      }
      ::usleep(2000);
    }
    return std::nullopt;
  }

  // Appends what `fd` has to `into` until `text` is in it; false after `limit`.
  static bool readUntil(int fd, std::string& into, std::string_view text, Clock::duration limit) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (into.find(text) != std::string::npos) return true;
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) > 0 && !readAvailable(fd, into)) break;
    }
    return into.find(text) != std::string::npos;
  }

 private:
  // Reads what is there without waiting; false at the end or on an error.
  static bool readAvailable(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) <= 0) return true;
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      into.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  std::string drained_;
};

// A pipe, both ends closed when it goes.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    read = FileDescriptor(fds[0]);
    write = FileDescriptor(fds[1]);
  }
  FileDescriptor read;
  FileDescriptor write;
};

}  // namespace vantrel::test
