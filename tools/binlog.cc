// binlog: records calls into BINLOG.PB from a BBS's login and logout events, writes
// BINLOG.PB files from readable text and lists them as text.
//
//   binlog login SYSTEM_DIR --node N [...]   a call began on node N (tools/event_options.h)
//   binlog logout SYSTEM_DIR --node N [...]  the call on node N ended: its record is appended
//   binlog write LOG [TEXT]    LOG holds exactly the records of TEXT (standard input if none)
//   binlog append LOG [TEXT]   the records of TEXT are added at LOG's end, as a logout adds
//                              its record (tools/call_recorder.h)
//   binlog list LOG            LOG's records as text, oldest first
//   binlog list SYSTEM_DIR|LOG --json [...]  the calls the door would list, and the calls on
//                              now, as JSON for a website (tools/call_list_json.h)
//
// The text form is described in tools/record_text.h. Exit statuses: 0 done (a logout with no
// call begun included: a BBS's logoff must not fail for it), 1 a file that cannot be read or
// written, 2 a wrong command line or drop file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "callerlog/caller_record.h"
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
    "       binlog write LOG [TEXT] | binlog append LOG [TEXT] | binlog list LOG\n"
    "       binlog list SYSTEM_DIR|LOG --json [--count N] [--node N] [--all] [--output FILE]\n"
    "                   [--at \"YYYY-MM-DD HH:MM\"]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int event(const std::vector<std::string>& words) {
  auto parsed = parseEventOptions(words);
  auto* wrong = std::get_if<ParseError>(&parsed);
  if (wrong) {
    writeMessage("binlog", wrong->message, " (see binlog --help)");
    return 2;
  }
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

int writeLog(const char* log, const char* textPath, bool append) {
  OsResult<std::string> text = readText(textPath);
  if (!text) return failed(text.error());
  auto parsed = parseRecordText(*text);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    writeMessage("binlog",
                 std::string(textPath ? textPath : "standard input") + ": " + error->message);
    return 1;
  }
  std::string bytes = encodeLog(std::get<std::vector<CallerRecord>>(parsed));
  if (append) {
    OsStatus appended = appendToLog(log, bytes);
    return appended ? 0 : failed(appended.error());
  }
  OsStatus written = writeWholeFileAt(log, bytes);
  return written ? 0 : failed(written.error());
}

int listJson(const std::vector<std::string>& words) {
  auto parsed = parseCallListOptions(words);
  if (auto* wrong = std::get_if<ParseError>(&parsed)) {
    writeMessage("binlog", wrong->message, " (see binlog --help)");
    return 2;
  }
  return listCallsAsJson(std::get<CallListOptions>(parsed));
}

int listLog(const char* log) {
  OsResult<std::string> bytes = readWholeFile(log);
  if (!bytes) return failed(bytes.error());
  std::printf("# day month login logout node baud flags name alias\n");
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
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" && argc == 2) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "login" || command == "logout") {
    return event(std::vector<std::string>(argv + 1, argv + argc));
  }
  const std::vector<std::string> listed(argv + std::min(argc, 2), argv + argc);
  if (command == "list" && wantsJson(listed)) return listJson(listed);
  if (argc < 3) return usage();
  const char* text = argc > 3 ? argv[3] : nullptr;
  if (command == "write" && argc <= 4) return writeLog(argv[2], text, false);
  if (command == "append" && argc <= 4) return writeLog(argv[2], text, true);
  if (command == "list" && argc == 3) return listLog(argv[2]);
  return usage();
}
