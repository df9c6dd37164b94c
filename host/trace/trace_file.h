// The file a trace goes to.
//
// A run makes about ten thousand host calls in a millisecond or two, and a system call per
// line would cost ten times the rest of the run. So lines gather in memory and go to the
// file in whole lines: when 64 KiB have gathered, at flush() (a host calls it before it
// waits for the caller), and when the file is closed.
//
// That a run ended any way still leaves every line, and only whole lines, is the work of a
// finisher: a small process that shares this process's memory and waits for it to close
// the file. When this process is gone without closing it (killed outright, crashed, or
// exited from deep inside), the finisher cuts the file back to the end of its last whole
// write and writes the lines that were still gathered; it has left this process's process
// group, so whatever kills the group leaves it alone. A file that is not a regular file (a
// terminal, a pipe), or a system where the finisher cannot be started, gets one write per
// line instead, as each line happens.
#pragma once

#include <sys/types.h>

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

  // Whether lines are gathered, with a finisher standing by; otherwise each has its write.
  bool gathers() const { return finisher_ > 0; }

 private:
  void startFinisher();
  void stopFinisher();
  static int finish(void* self);
  void writeGathered();
  bool writeAll(const char* bytes, std::size_t size);

  FileDescriptor fd_;
  std::unique_ptr<char[]> gathered_;
  std::size_t capacity_ = kGatherBytes;

  // What the finisher reads once this process is gone. The file surely holds its first
  // fileSize_ bytes, whole lines all; gathered_ holds its bytes from base_ on, used_ of
  // them, whole lines all. Each is stored only after what it describes is in place.
  std::atomic<std::uint64_t> fileSize_{0};
  std::atomic<std::uint64_t> base_{0};
  std::atomic<std::size_t> used_{0};
  std::atomic<bool> failed_{false};  // a write failed: the trace ends at fileSize_
  std::atomic<bool> closed_{false};  // the file was closed in order

  pid_t finisher_ = -1;
  // The pipe the finisher waits on: its end, and ours, closed with the file or with the
  // process. The finisher reads both numbers, so they never change once it runs.
  int finisherWaits_ = -1;
  int closeSignal_ = -1;
  void* finisherStack_ = nullptr;
};

}  // namespace vantrel
