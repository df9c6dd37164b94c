// binlog: records calls into BINLOG.PB from a BBS's login and logout events, writes
// BINLOG.PB files from readable text and lists them as text.
//
//   binlog login SYSTEM_DIR --node N [...]   a call began on node N (tools/event_options.h)
//   binlog logout SYSTEM_DIR --node N [...]  the call on node N ended: its record is appended
//   binlog write LOG [TEXT]    LOG holds exactly the records of TEXT (standard input if none);
//                              a text without records leaves LOG alone
//   binlog write --empty LOG   LOG holds no records
//   binlog append LOG [TEXT]   the records of TEXT are added at LOG's end, as a logout adds
//                              its record (tools/call_recorder.h)
//   binlog list LOG|SYSTEM_DIR the log's records as text, oldest first
//   binlog list SYSTEM_DIR|LOG --json [...]  the calls the door would list, and the calls on
//                              now, as JSON for a website (tools/call_list_json.h)
//
// The text form is described in tools/record_text.h. Exit statuses: 0 done (a logout with no
// call begun included: a BBS's logoff must not fail for it), 1 a file that cannot be read or
// written, or a text that would leave a log with nothing, 2 a wrong command line or drop file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "callerlog/caller_record.h"
#include "host/dos_path.h"
#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "host/os/message.h"
#include "tools/call_list_json.h"
#include "tools/call_recorder.h"
#include "tools/event_options.h"
#include "tools/record_text.h"

namespace {

using namespace vantrel;

constexpr const char* kUsage =
    "usage: binlog login SYSTEM_DIR --node N [--name NAME] [--alias ALIAS] [--speed BPS]\n"
    "                    [--hidden] [--dropfile FILE] [--at \"YYYY-MM-DD HH:MM\"]\n"
    "       binlog logout SYSTEM_DIR --node N [--dropfile FILE] [--at \"YYYY-MM-DD HH:MM\"]\n"
    "       binlog write LOG [TEXT] | binlog write --empty LOG | binlog append LOG [TEXT]\n"
    "       binlog list LOG|SYSTEM_DIR\n"
    "       binlog list SYSTEM_DIR|LOG --json [--count N] [--node N] [--all] [--output FILE]\n"
    "                   [--at \"YYYY-MM-DD HH:MM\"]\n"
    "       binlog --help | --version\n";

// What --help prints: the usage, then what each command and option does.
constexpr const char* kHelp =
    "\n"
    "Records a board's calls into its call log BINLOG.PB from the BBS's login and logout\n"
    "events, and writes and lists call logs as readable text, one record a line.\n"
    "\n"
    "Commands:\n"
    "  login SYSTEM_DIR     a call began on the node: noted in SYSTEM_DIR/BINCALL.<node>\n"
    "                       (a call never ended there is ended first, at this time)\n"
    "  logout SYSTEM_DIR    the node's call ended: its record is added to\n"
    "                       SYSTEM_DIR/BINLOG.PB, which is made when missing\n"
    "  write LOG [TEXT]     make LOG hold exactly the records of the text file TEXT\n"
    "                       (standard input without it); a text with no records is\n"
    "                       refused and LOG is left as it was\n"
    "  append LOG [TEXT]    add the records of TEXT (or standard input) at LOG's end\n"
    "  list LOG|SYSTEM_DIR  print the records of LOG (or SYSTEM_DIR/BINLOG.PB) as text,\n"
    "                       oldest first; with --json, the calls the door would list and\n"
    "                       the calls on now, as JSON for a website\n"
    "\n"
    "Options of login and logout (a value follows as the next word or after '='):\n"
    "  --node N             the node, from -32768 to 32767; needed unless a drop file\n"
    "                       gives it\n"
    "  --name NAME          the caller's name (login only)\n"
    "  --alias ALIAS        the caller's alias (login only); without --name the alias is\n"
    "                       the name too, and the other way round\n"
    "  --speed BPS          the connection's speed (login only); default the drop file's,\n"
    "                       else 38400; 0 marks a local call, never shown\n"
    "  --hidden             the caller is hidden, never shown (login only)\n"
    "  --dropfile FILE      take the node, and for a login the name, alias and speed, from\n"
    "                       a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF drop file, found by its\n"
    "                       name in any case\n"
    "  --at \"YYYY-MM-DD HH:MM\"\n"
    "                       the event's local time instead of now (with --json: list as\n"
    "                       if the clock said so)\n"
    "\n"
    "Option of write:\n"
    "  --empty              make LOG hold no records (no text is read)\n"
    "\n"
    "Options of list --json (see binlog(1)):\n"
    "  --json               the calls as JSON instead of text\n"
    "  --count N            how many calls, as the door's caller count (default 10)\n"
    "  --node N             only the calls of node N, as the door's /N= (0: every node)\n"
    "  --all                hidden callers and calls at speed 0 as well\n"
    "  --output FILE        write FILE whole (replaced at once) instead of standard output\n"
    "\n"
    "  --help, -h           this text\n"
    "  --version            the version\n"
    "\n"
    "Exit status: 0 done, 1 a file that cannot be read or written or a text that is\n"
    "wrong or holds no records, 2 a wrong command line or drop file. See binlog(1).\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A command line that is wrong: what is wrong, and where to look.
int wrongUse(const std::string& message) {
  writeMessage("binlog", message, " (see binlog --help)");
  return 2;
}

int event(const std::vector<std::string>& words) {
  auto parsed = parseEventOptions(words);
  auto* wrong = std::get_if<ParseError>(&parsed);
  if (wrong) return wrongUse(wrong->message);
  const EventOptions& options = std::get<EventOptions>(parsed);
  auto resolved = resolveEvent(options, localTimeNow());
  if (auto* error = std::get_if<ParseError>(&resolved)) {
    writeMessage("binlog", error->message);
    return 2;
  }
  const BegunCall& call = std::get<BegunCall>(resolved);
  EventResult result = options.event == EventOptions::Event::login
                           ? recordLogin(options.systemDir, call)
                           : recordLogout(options.systemDir, call.node, call.login);
  if (!result) {
    writeMessage("binlog", result.error().message());
    return 1;
  }
  for (const std::string& note : result->notes) {
    writeMessage("binlog", note);
  }
  return 0;
}

// The text at `path`, or standard input when there is none.
OsResult<std::string> readText(const char* path) {
  return path == nullptr ? readAll(STDIN_FILENO) : readWholeFile(path);
}

int failed(const OsError& error) {
  writeMessage("binlog", error.message());
  return 1;
}

// Makes `log` hold the records of the text at `textPath` (standard input when null), or
// adds them at its end. A text without records never replaces a log: that is how an empty
// standard input or a wrong file name would empty a board's log by mistake.
int writeLog(const char* log, const char* textPath, bool append) {
  OsResult<std::string> text = readText(textPath);
  if (!text) return failed(text.error());
  const std::string source = textPath ? textPath : "standard input";
  auto parsed = parseRecordText(*text);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    writeMessage("binlog", source + ": " + error->message);
    return 1;
  }
  const auto& records = std::get<std::vector<CallerRecord>>(parsed);
  if (!append && records.empty()) {
    writeMessage("binlog", source + " holds no records: '" + log +
                               "' is left as it was (binlog write --empty LOG empties a log)");
    return 1;
  }
  std::string bytes = encodeLog(records);
  if (append) {
    OsStatus appended = appendToLog(log, bytes);
    return appended ? 0 : failed(appended.error());
  }
  OsStatus written = writeWholeFileAt(log, bytes);
  return written ? 0 : failed(written.error());
}

int emptyLog(const char* log) {
  OsStatus written = writeWholeFileAt(log, "");
  return written ? 0 : failed(written.error());
}

int listJson(const std::vector<std::string>& words) {
  auto parsed = parseCallListOptions(words);
  if (auto* wrong = std::get_if<ParseError>(&parsed)) return wrongUse(wrong->message);
  return listCallsAsJson(std::get<CallListOptions>(parsed));
}

constexpr const char* kListHeading = "# day month login logout node baud flags name alias\n";

// Lists the log at `given`, or the log of the system directory `given`: its BINLOG.PB, by
// that name in any case. A system directory without one has no calls yet.
int listLog(const char* given) {
  std::error_code error;
  std::filesystem::path log = given;
  if (std::filesystem::is_directory(log, error)) {
    std::optional<std::filesystem::path> found = findEntryIgnoringCase(log, "BINLOG.PB");
    if (!found) {
      writeMessage("binlog", "no calls recorded yet: '" + (log / "BINLOG.PB").string() +
                                 "' does not exist (binlog logout makes it)");
      std::fputs(kListHeading, stdout);
      return 0;
    }
    log = *found;
  }
  OsResult<std::string> bytes = readWholeFile(log);
  if (!bytes) return failed(bytes.error());
  std::fputs(kListHeading, stdout);
  for (const CallerRecord& record : decodeLog(*bytes)) {
    std::printf("%s\n", formatRecordLine(record).c_str());
  }
  if (std::size_t rest = bytes->size() % kCallerRecordSize) {
    std::printf("# and %zu bytes of a partial record\n", rest);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A log opened on a closed descriptor 1 would get what `list` prints.
  if (!holdStandardDescriptors()) return 1;
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  if (words.empty()) return usage();
  const std::string& command = words[0];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("binlog 3.00");
    return 0;
  }
  if (command == "login" || command == "logout") return event(words);
  const std::vector<std::string> listed(words.begin() + 1, words.end());
  if (command == "list" && wantsJson(listed)) return listJson(listed);
  if (command == "write" && words.size() >= 2 && words[1] == "--empty") {
    if (words.size() != 3) return wrongUse("binlog write --empty takes a LOG and no text");
    return emptyLog(argv[3]);
  }
  const bool known = command == "write" || command == "append" || command == "list";
  if (!known) {
    return wrongUse(command.starts_with("-") ? "unknown option '" + command + "'"
                                             : "unknown command '" + command + "'");
  }
  const std::size_t most = command == "list" ? 2 : 3;
  if (words.size() < 2 || words.size() > most) {
    return wrongUse("binlog " + command + " takes " +
                    (command == "list" ? "a LOG or SYSTEM_DIR" : "a LOG and at most one TEXT"));
  }
  if (command == "list") return listLog(argv[2]);
  const char* text = words.size() == 3 ? argv[3] : nullptr;
  return writeLog(argv[2], text, command == "append");
}
