// The file a trace goes to.
//
// A run makes about ten thousand host calls in a millisecond or two, and a system call per
// line would cost ten times the rest of the run. So lines gather in memory and go to the
// file in whole lines: when 64 KiB have gathered, at flush() (a host calls it before it
// waits for the caller, pauses or ends), and when the file is closed.
//
// A run that a fatal signal ends (SIGSEGV, SIGABRT, SIGQUIT...) under a host that watches
// for them still leaves every line: the host's fatal-signal path calls writeLastWrite()
// (host/os/last_write.h), which writes the lines still gathered. A run killed outright
// (SIGKILL), or by a signal no host watches, loses the lines gathered since the last write:
// at a terminal those since it last waited for the caller; under the scripted host, at most
// the last 64 KiB; and a kill in the middle of a write can leave the last line cut. A file
// that is not a regular file (a terminal, a pipe) gets one write per line instead, as each
// line happens, and loses nothing; so does a second trace file opened while one gathers,
// since the fatal-signal path writes the tail of one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "host/os/file_descriptor.h"
#include "host/os/os_error.h"

namespace vantrel {

class TraceFile {
 public:
  static constexpr std::size_t kGatherBytes = 64 * 1024;

  // Creates or empties the file at `path`.
  static OsResult<std::unique_ptr<TraceFile>> open(const std::filesystem::path& path);

  // Takes `fd`, open for writing at its start.
  explicit TraceFile(int fd);
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  // Writes out every line and closes the file.
  ~TraceFile();

  // Appends `text` and a line end. REQUIRES: `text` holds no line end.
  void appendLine(std::string_view text);
  // Every line appended so far is in the file when this returns.
  void flush();

  // Whether lines are gathered; otherwise each has its write.
  bool gathers() const { return gathers_; }

 private:
  static void writeTailNow();
  void writeGathered();
  bool writeAll(const char* bytes, std::size_t size);

  FileDescriptor fd_;
  bool gathers_ = false;
  std::unique_ptr<char[]> gathered_;
  std::size_t capacity_ = kGatherBytes;

  // What writeTailNow() reads when a signal stops the run anywhere. The file surely holds
  // its first fileSize_ bytes, whole lines all; gathered_ holds its bytes from base_ on,
  // used_ of them, whole lines all. Each is stored only after what it describes is in place.
  std::atomic<std::uint64_t> fileSize_{0};
  std::atomic<std::uint64_t> base_{0};
  std::atomic<std::size_t> used_{0};
  std::atomic<bool> failed_{false};  // a write failed: the trace ends at fileSize_
};

}  // namespace vantrel
