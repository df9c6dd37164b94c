/*
 * Gives each test a temporary board directory, fills it with settings and caller records, and runs
 * the plug-in on it against scripted keys. Constructing a TestSystem writes a complete
 * VANTREL.INI. A test may then overwrite it or add a log before calling run, which parses the
 * keys, drives the plug-in and returns the trace lines. The other helpers build that input or pick
 * apart what comes back: screen rows, shell output and quoted trace strings. Several report
 * trouble through ADD_FAILURE, which marks the test failed but lets it continue.
 */
#include "tests/test_system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <variant>

#include "host/os/file_io.h"
#include "host/program/run_hosted.h"
#include "tools/record_text.h"

namespace vantrel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so the string must be writable and holds the real path
  // only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which matters because an
  // exception leaving a destructor would end the test program.
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  OsStatus written = writeWholeFileAt(path, bytes);
  if (!written) ADD_FAILURE() << written.error().message();
}

std::filesystem::path makeLongDirectory(const std::filesystem::path& top) {
  // Two names of 120 bytes plus their separators add 242 bytes to the path, while each name stays
  // below the usual limit of 255 for one component.
  std::filesystem::path deep = top / std::string(120, 'd') / std::string(120, 'e');
  std::filesystem::create_directories(deep);
  return deep;
}

HostValues boardAt(const std::filesystem::path& dir, std::int16_t node, std::string detail) {
  return HostValues{dir.string() + "\\", node, dir.string(), std::move(detail)};
}

std::string dropFileText(const std::vector<std::string>& lines) {
  std::string text;
  // An empty entry still yields its own CR LF, so later lines keep their numbers.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string readFile(const std::filesystem::path& path) {
  OsResult<std::string> text = readWholeFile(path);
  return text ? std::move(*text) : std::string();
}

std::string shellQuote(std::string_view word) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ShellOutcome runShell(const std::string& command) {
  FILE* pipe = ::popen((command + " </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string shownRow(const ScreenModel& screen, int row) {
  std::string text = screen.rowText(row);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> shownRows(const ScreenModel& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.rows(); ++row) rows.push_back(shownRow(screen, row));
  return rows;
}

int columnOf(std::string_view row, std::string_view text) {
  std::size_t at = row.find(text);
  if (at == std::string_view::npos) return 0;
  int column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    // UTF-8 continuation bytes (10xxxxxx) add nothing, so a three-byte frame character before the
    // text moves it one column, not three. This takes every character to be one column wide.
    column += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
  }
  return column;
}

std::string completeIni() {
  // withKey depends on this layout: one space on each side of the equals sign and a newline after
  // every line.
  return "bbsname = \"Test Board\"\n"
         "ansiname = BACK\n"
         "entertext = \"Press ENTER\"\n"
         "moretext = \"More...\"\n"
         "userperscreen = 12\n"
         "entries = 20\n"
         "enterx = 30\n"
         "entery = 24\n"
         "morex = 25\n"
         "morey = 23\n"
         "delay = 50\n"
         "farbe1 = 14\nfarbe2 = 11\nfarbe3 = 10\nfarbe4 = 8\n"
         "farbe5 = 10\nfarbe6 = 13\nfarbe7 = 7\nfarbe8 = 15\n"
         "namesx = 2\nnamesy = 4\n"
         "datex = 30\ndatey = 4\n"
         "timeinx = 38\ntimeiny = 4\n"
         "timeoutx = 46\ntimeouty = 4\n"
         "onlinex = 53\nonliney = 4\n"
         "baudx = 70\nbaudy = 4\n"
         "minusx = 44\nminusy = 4\n"
         "nodex = 62\nnodey = 4\n"
         "showname = 1\nshowdate = 1\nshowtimein = 1\nshowtimeout = 1\n"
         "showonline = 1\nshowbaud = 1\nshow[-] = 1\nshownode = 1\n";
}

std::string withKey(std::string ini, std::string_view key, std::string_view value) {
  std::string start = std::string(key) + " = ";
  // The leading newline ties the match to a line's start, so "name" does not match inside
  // "bbsname". The first line has no newline before it and is tested separately.
  std::size_t at = ini.starts_with(start) ? 0 : ini.find("\n" + start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no key " << key;
    return ini;
  }
  if (at != 0) ++at;
  std::size_t end = ini.find('\n', at);
  ini.erase(at, end - at + 1);
  if (!value.empty()) ini.insert(at, start + std::string(value) + "\n");
  return ini;
}

CallerRecord caller(int number, std::int16_t node) {
  CallerRecord record;
  // The remainders keep every field in range for a number from 0 up, and day 28 exists in every
  // month. Number 23 logs in at 23:23 and out at 00:30, past midnight.
  record.loginDay = static_cast<std::uint8_t>(1 + number % 28);
  record.loginMonth = static_cast<std::uint8_t>(1 + number % 12);
  record.loginHour = static_cast<std::uint8_t>(number % 24);
  record.loginMinute = static_cast<std::uint8_t>(number % 60);
  record.logoutHour = static_cast<std::uint8_t>((number + 1) % 24);
  record.logoutMinute = static_cast<std::uint8_t>((number + 7) % 60);
  record.name = "Caller " + std::to_string(number);
  record.alias = "Alias " + std::to_string(number);
  record.baud = 2400;
  record.node = node;
  return record;
}

std::string logOf(const std::vector<CallerRecord>& records) {
  return encodeLog(records);
}

std::vector<KeyStep> keys(std::string_view script) {
  auto parsed = parseKeyScript(script);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return std::get<std::vector<KeyStep>>(parsed);
}

TestSystem::TestSystem() {
  writeIni(completeIni());
}

void TestSystem::writeIni(std::string_view text) {
  writeFile(dir() / "VANTREL.INI", text);
}

void TestSystem::writeLog(std::string_view bytes) {
  writeFile(dir() / "BINLOG.PB", bytes);
}

HostValues TestSystem::values(std::int16_t nodeNumber, std::string detail) const {
  return boardAt(dir(), nodeNumber, std::move(detail));
}

std::vector<std::string> TestSystem::run(std::string_view keyScript,
                                         std::vector<std::string> arguments,
                                         std::pmr::memory_resource* memory) {
  TraceSink trace;
  trace.keepLines();
  // The host keeps using the trace, so the trace is declared first and destroyed last.
  ScriptedHost scripted(values(node), dir(), keys(keyScript), trace);
  arguments.insert(arguments.begin(), "VANTREL");
  lastEnd = runHosted(scripted.host, arguments, memory);
  return trace.lines();
}

std::string unquoteTrace(std::string_view quoted) {
  std::string text;
  // The bounds skip the surrounding quotes; writing i + 1 < size also keeps an empty input from
  // wrapping below zero.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += quoted[i];
    } else if (quoted[i + 1] == 'x') {
      text += static_cast<char>(std::stoi(std::string(quoted.substr(i + 2, 2)), nullptr, 16));
      // With the loop's own step this passes all four characters of an escape such as \x41, which
      // yields "A".
      i += 3;
    } else {
      text += quoted[++i];
    }
  }
  return text;
}

std::vector<std::string> traceFrom(const std::vector<std::string>& trace, std::string_view from) {
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].starts_with(from)) return {trace.begin() + static_cast<long>(i), trace.end()};
  }
  return trace;
}

std::vector<std::string> linesStarting(const std::vector<std::string>& trace,
                                       std::string_view prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : trace) {
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

}  // namespace vantrel::test
