#include "host/trace/trace_file.h"

#include <fcntl.h>

#include <cstring>

#include "host/os/file_io.h"
#include "host/os/last_write.h"

namespace vantrel {
namespace {

// The file whose tail writeLastWrite() writes: the one open trace file that gathers.
std::atomic<TraceFile*> gGathering{nullptr};

}  // namespace

OsResult<std::unique_ptr<TraceFile>> TraceFile::open(const std::filesystem::path& path) {
  OsResult<FileDescriptor> fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return fd.error();
  return std::make_unique<TraceFile>(fd->release());
}

TraceFile::TraceFile(int fd)
    : fd_(fd), gathered_(std::make_unique_for_overwrite<char[]>(kGatherBytes)) {
  TraceFile* none = nullptr;
  gathers_ = isRegularFile(fd_.get()) && gGathering.compare_exchange_strong(none, this);
  if (gathers_) setLastWrite(writeTailNow);
}

TraceFile::~TraceFile() {
  flush();
  if (gathers_) {
    setLastWrite(nullptr);
    gGathering.store(nullptr);
  }
}

void TraceFile::appendLine(std::string_view text) {
  const std::size_t size = text.size() + 1;
  const std::size_t used = used_.load(std::memory_order_relaxed);
  if (size > capacity_ - used) {
    writeGathered();
    if (size > capacity_) {
      // Only while nothing is gathered: writeTailNow reads gathered_ only when used_ > 0.
      capacity_ = size;
      gathered_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
  }
  const std::size_t at = used_.load(std::memory_order_relaxed);
  std::memcpy(gathered_.get() + at, text.data(), text.size());
  gathered_[at + text.size()] = '\n';
  used_.store(at + size, std::memory_order_release);
  if (!gathers()) writeGathered();
}

void TraceFile::flush() {
  writeGathered();
}

// Writes what has gathered, then starts gathering afresh after it.
void TraceFile::writeGathered() {
  const std::size_t used = used_.load(std::memory_order_relaxed);
  if (used == 0) return;
  const std::uint64_t before = fileSize_.load(std::memory_order_relaxed);
  if (!failed_.load(std::memory_order_relaxed) && !writeAll(gathered_.get(), used)) {
    // A full disk: the trace ends with the last whole line that fitted.
    failed_.store(true, std::memory_order_release);
    const std::string_view fitted(gathered_.get(),
                                  fileSize_.load(std::memory_order_relaxed) - before);
    const std::size_t lastLineEnd = fitted.rfind('\n');
    const std::uint64_t whole =
        before + (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1);
    fileSize_.store(whole, std::memory_order_release);
    // Nothing more can be done when even the cut fails: the trace then ends in part of a
    // line, which a reader sees by its missing line end.
    static_cast<void>(truncateFile(fd_.get(), whole));
  }
  used_.store(0, std::memory_order_release);
  base_.store(fileSize_.load(std::memory_order_relaxed), std::memory_order_release);
}

// Writes bytes that go at the end of the file, counting each part in fileSize_ once it is
// there. Returns false when the disk is full or the file cannot be written.
bool TraceFile::writeAll(const char* bytes, std::size_t size) {
  return vantrel::writeAll(fd_.get(), std::string_view(bytes, size),
                           [this](std::size_t n) {
                             fileSize_.store(fileSize_.load(std::memory_order_relaxed) + n,
                                             std::memory_order_release);
                           })
      .ok();
}

// Writes the gathered lines that the file does not hold yet, from wherever the run stopped:
// before a write, in the middle of one, or after it but before fileSize_ says so (then the
// same bytes are written again at the same place). As a signal handler may: no allocation,
// no lock, bare system calls.
void TraceFile::writeTailNow() {
  const TraceFile* file = gGathering.load(std::memory_order_acquire);
  if (file == nullptr || file->failed_.load(std::memory_order_acquire)) return;
  const std::uint64_t size = file->fileSize_.load(std::memory_order_acquire);
  const std::uint64_t base = file->base_.load(std::memory_order_acquire);
  const std::size_t used = file->used_.load(std::memory_order_acquire);
  std::uint64_t from = size - base;        // gathered bytes the file surely holds
  if (size < base || from > used) return;  // between two gatherings: nothing left
  static_cast<void>(writeAtInSignalHandler(
      file->fd_.get(), std::string_view(file->gathered_.get() + from, used - from), size));
}

}  // namespace vantrel
