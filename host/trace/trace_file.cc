#include "host/trace/trace_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/os/file_io.h"

namespace vantrel {
namespace {

constexpr std::size_t kFinisherStackBytes = 64 * 1024;

}  // namespace

OsResult<std::unique_ptr<TraceFile>> TraceFile::open(const std::filesystem::path& path) {
  OsResult<FileDescriptor> fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return fd.error();
  return std::make_unique<TraceFile>(fd->release());
}

TraceFile::TraceFile(int fd)
    : fd_(fd), gathered_(std::make_unique_for_overwrite<char[]>(kGatherBytes)) {
  if (isRegularFile(fd_.get())) startFinisher();
}

TraceFile::~TraceFile() {
  flush();
  stopFinisher();
}

void TraceFile::appendLine(std::string_view text) {
  const std::size_t size = text.size() + 1;
  const std::size_t used = used_.load(std::memory_order_relaxed);
  if (size > capacity_ - used) {
    writeGathered();
    if (size > capacity_) {
      // Only while nothing is gathered: the finisher reads gathered_ only when used_ > 0.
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

void TraceFile::startFinisher() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return;
  void* stack = ::mmap(nullptr, kFinisherStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    return;
  }
  finisherWaits_ = pipe[0];
  closeSignal_ = pipe[1];
  finisherStack_ = stack;
  // CLONE_VM: the finisher sees this process's memory as it is, to the moment it ends.
  // Not CLONE_FILES: its descriptors stay open when ours are closed by our end.
  finisher_ =
      ::clone(finish, static_cast<char*>(stack) + kFinisherStackBytes, CLONE_VM | SIGCHLD, this);
  ::close(finisherWaits_);
  if (finisher_ <= 0) {
    finisher_ = -1;
    ::close(closeSignal_);
    ::munmap(finisherStack_, kFinisherStackBytes);
    finisherStack_ = nullptr;
  }
}

void TraceFile::stopFinisher() {
  if (!gathers()) return;
  closed_.store(true, std::memory_order_release);
  ::close(closeSignal_);
  while (::waitpid(finisher_, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::munmap(finisherStack_, kFinisherStackBytes);
  finisher_ = -1;
}

// The finisher. It runs in a process of its own but in this process's memory, on its own
// stack, and shares the C library's state with the thread that started it, errno included:
// so it makes nothing but system calls, and none that can fail while the traced process
// lives. That is why it writes and cuts the file with bare system calls, not through
// host/os/file_io.h, whose wrappers set errno. Sanitizers are kept out of it for the same reason.
__attribute__((no_sanitize("address", "undefined"))) int TraceFile::finish(void* self) {
  const TraceFile& file = *static_cast<const TraceFile*>(self);
  sigset_t all;
  std::memset(&all, 0xFF, sizeof all);
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, _NSIG / 8);
  ::syscall(SYS_setpgid, 0, 0);
  ::syscall(SYS_close, file.closeSignal_);
  // Returns when the traced process has closed its end, or has gone.
  char nothing = 0;
  ::syscall(SYS_read, file.finisherWaits_, &nothing, 1);
  if (file.closed_.load(std::memory_order_acquire)) return 0;

  // The traced process is gone and the file was not closed.
  if (file.failed_.load(std::memory_order_acquire)) return 0;
  const std::uint64_t size = file.fileSize_.load(std::memory_order_acquire);
  const std::uint64_t base = file.base_.load(std::memory_order_acquire);
  const std::size_t used = file.used_.load(std::memory_order_acquire);
  std::uint64_t from = size - base;          // gathered bytes the file surely holds
  if (size < base || from > used) return 0;  // between two gatherings: nothing left
  ::syscall(SYS_ftruncate, file.fd_.get(), static_cast<off_t>(size));
  for (std::uint64_t at = size; from < used;) {
    long n = ::syscall(SYS_pwrite64, file.fd_.get(), file.gathered_.get() + from, used - from,
                       static_cast<off_t>(at));
    if (n <= 0) {
      ::syscall(SYS_ftruncate, file.fd_.get(), static_cast<off_t>(size));
      break;
    }
    from += static_cast<std::uint64_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace vantrel
