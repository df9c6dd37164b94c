/*
 * Builds the host log's lines, appends them, and passes the operator's messages to standard error
 * and the log. An announcement goes to the log alone, a message to both. Two flags steer this:
 * while holding_ is set, text for standard error queues in waiting_, and once logFailed_ is set
 * the log is not opened again by this object. The notice of a failed log takes the same queue, so
 * it also waits while the terminal is in use.
 */
#include "host/terminal/host_log.h"

#include <fcntl.h>

#include <cstdio>

#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "host/os/message.h"
#include "host/screen/cp437_text.h"

namespace vantrel {
namespace {

std::string lineHead(std::time_t when, std::int16_t node) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char head[128];
  std::snprintf(head, sizeof head, "%s node %d ", stamp, node);
  return head;
}

}  // namespace

// The text is CP437 here, but UTF-8 in the message line below, hence the different conversions.
std::string hostLogLine(std::time_t when, std::int16_t node, int code, std::string_view text) {
  return lineHead(when, node) + "[" + std::to_string(code) + "] " + cp437ToUtf8(text) + "\n";
}

std::string hostLogMessageLine(std::time_t when, std::int16_t node, std::string_view text) {
  return lineHead(when, node) + "vantrel: " + shownText(text) + "\n";
}

OsStatus appendToHostLog(const std::filesystem::path& path, std::string_view line) {
  // O_NONBLOCK: a named pipe that no one reads fails at once instead of holding the run.
  OsResult<FileDescriptor> file = openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
  if (!file) return file.error();
  OsStatus written = writeAll(file->get(), line);
  // Closed even after a failed write. The write's error is reported first, being the earlier
  // cause; otherwise the close decides, since some file systems report a lost write only then.
  OsStatus closed = file->close();
  return written.ok() ? closed : written;
}

OperatorMessages::OperatorMessages(std::optional<std::filesystem::path> hostLog, std::int16_t node)
    : hostLog_(std::move(hostLog)), node_(node) {}

OperatorMessages::~OperatorMessages() {
  releaseStandardError();
}

void OperatorMessages::checkHostLog() {
  if (!hostLog_ || logFailed_) return;
  // Opened with the flags that appending uses, so it meets the same errors; a missing log is
  // created empty.
  OsResult<FileDescriptor> file = openFile(*hostLog_, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
  if (!file) logFailed(file.error());
}

void OperatorMessages::announce(int code, std::string_view cp437Text) {
  append(hostLogLine(std::time(nullptr), node_, code, cp437Text));
}

void OperatorMessages::say(std::string_view text) {
  // Standard error comes first, so a notice that the log failed follows the message that met the
  // failure.
  toStandardError(std::string(text));
  append(hostLogMessageLine(std::time(nullptr), node_, text));
}

// Clearing the queue makes a second call harmless, as when the destructor follows an earlier
// release.
void OperatorMessages::releaseStandardError() {
  holding_ = false;
  for (const std::string& text : waiting_) writeMessage("vantrel", text);
  waiting_.clear();
}

void OperatorMessages::toStandardError(std::string text) {
  if (holding_) {
    waiting_.push_back(std::move(text));
  } else {
    writeMessage("vantrel", text);
  }
}

void OperatorMessages::append(const std::string& line) {
  if (!hostLog_ || logFailed_) return;
  OsStatus appended = appendToHostLog(*hostLog_, line);
  if (!appended) logFailed(appended.error());
}

void OperatorMessages::logFailed(const OsError& error) {
  // Said once: the operator learns that the log is not kept, and the caller's run goes on.
  logFailed_ = true;
  toStandardError("the host log is not written: " + error.as("write", *hostLog_).message());
}

}  // namespace vantrel
