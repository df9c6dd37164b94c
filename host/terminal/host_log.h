// The host log (--host-log), for the operator: the plug-in's announcements (notifyHost) and
// the host's own messages, one line each, appended, as
//
//   2024-12-03 14:05:09 node 2 [47] ··∙∙ VANTREL V3.00 shows the last callers ∙∙··
//   2024-12-03 14:05:09 node 2 vantrel: no calls recorded yet: '/bbs/BINLOG.PB' does not exist
//
// with the local date and time, the node, the code and the text in UTF-8 (control bytes as
// their pictures, so one announcement is always one line). Each line is appended with one
// write, so the nodes of a board can share one file.
//
// OperatorMessages is where the host tells the operator what went wrong: each message is
// one line on standard error ("vantrel: ...", host/os/message.h) and one in the host log.
// While the caller's terminal is in use, the lines for standard error wait, and go out when
// the terminal is given back: at a local console they would land on the caller's screen.
// A host log that cannot be written is said once on standard error, never again in a run.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/os_error.h"

namespace vantrel {

// The line for one announcement at `when`, line end included.
std::string hostLogLine(std::time_t when, std::int16_t node, int code, std::string_view text);

// The line for one of the host's messages (UTF-8, shown as host/os/message.h shows it) at
// `when`, line end included.
std::string hostLogMessageLine(std::time_t when, std::int16_t node, std::string_view text);

// Appends `line` to the file at `path`, creating it when missing.
OsStatus appendToHostLog(const std::filesystem::path& path, std::string_view line);

class OperatorMessages {
 public:
  // `hostLog`: --host-log, if given; `node`: the caller's node.
  OperatorMessages(std::optional<std::filesystem::path> hostLog, std::int16_t node);
  OperatorMessages(const OperatorMessages&) = delete;
  OperatorMessages& operator=(const OperatorMessages&) = delete;
  // Writes what still waits for standard error.
  ~OperatorMessages();

  // Says at once when the host log cannot be opened (a missing directory, a directory in
  // its place), before anything is to be written to it.
  void checkHostLog();
  // The plug-in's announcement: a line in the host log, if there is one.
  void announce(int code, std::string_view cp437Text);
  // One of the host's messages: on standard error and in the host log.
  void say(std::string_view text);

  // From now on lines for standard error wait (the caller's terminal is in use)...
  void holdStandardError() { holding_ = true; }
  // ... until this writes them, in order.
  void releaseStandardError();

 private:
  void toStandardError(std::string text);
  void append(const std::string& line);
  void logFailed(const OsError& error);

  std::optional<std::filesystem::path> hostLog_;
  std::int16_t node_;
  bool holding_ = false;
  bool logFailed_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace vantrel
