/*
 * Turns a caller's input into keys and moves a queue of output to a descriptor without blocking on
 * it. Output takes its wire form when it is queued in pending_; sent_ marks how far the writes
 * have come, so a partial write only moves an index. writeSome() does the writing, and flush()
 * repeats it with ppoll between tries. Input passes through a decoder and a folding that keep
 * their state from one read to the next. hangUp() is the one place that sets gone_, which later
 * reads and writes check.
 */
#include "host/terminal/caller_connection.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace vantrel {
namespace {

// A descriptor that fstat refuses, such as -1, counts as no socket, so a connection that only
// writes can be given -1 as its input.
bool isSocket(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Largest write at once: a slow link then shows progress (and the stall timer restarts)
// piece by piece.
constexpr std::size_t kMostAtOnce = 64 * 1024;

// Most bytes one read takes.
constexpr std::size_t kReadSize = 4096;

}  // namespace

// ppoll refuses negative times, hence the clamp to zero. 1.5 s becomes 1 second and 500,000,000
// nanoseconds.
timespec toTimespec(std::chrono::steady_clock::duration duration) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  nanos = std::max<decltype(nanos)>(nanos, 0);
  return timespec{static_cast<time_t>(nanos / 1'000'000'000),
                  static_cast<long>(nanos % 1'000'000'000)};
}

CallerConnection::CallerConnection(int input, int output, Protocol protocol)
    : input_(input),
      output_(output),
      protocol_(protocol),
      inputIsSocket_(isSocket(input)),
      outputIsSocket_(isSocket(output)) {
  openOutput();
}

CallerConnection::~CallerConnection() {
  // Set only when openOutput() had to change the flags of output_ itself. They belong to the open
  // file description, so every process that shares it sees them until they are put back.
  if (restoreFlags_) ::fcntl(output_, F_SETFL, *restoreFlags_);
}

void CallerConnection::openOutput() {
  writeFd_ = output_;
  if (outputIsSocket_) return;  // sent to with MSG_DONTWAIT
  const int flags = ::fcntl(output_, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  struct stat info {};
  if (::fstat(output_, &info) != 0) return;
  // A regular file, /dev/null and the like never keep a write waiting.
  if (!S_ISFIFO(info.st_mode) && !::isatty(output_)) return;
  // A second open file description of the same terminal or pipe, non-blocking on its own.
  const std::string path = "/proc/self/fd/" + std::to_string(output_);
  // Opening through /proc makes a new open file description with flags of its own; a dup() would
  // share the old one's flags.
  if (OsResult<FileDescriptor> own = openFile(path, O_WRONLY | O_NONBLOCK)) {
    ownOutput_ = std::move(*own);
    writeFd_ = ownOutput_.get();
  } else if (::fcntl(output_, F_SETFL, flags | O_NONBLOCK) == 0) {
    restoreFlags_ = flags;
  }
}

void CallerConnection::dropTypeAhead() {
  if (started_) return;
  started_ = true;
  // An input that has ended already is left for the first read to find: the caller gets
  // the first page all the same, as a run whose input ends later does.
  std::string dropped;
  // Each pass counts as a full kReadSize, however little came, so there are at most 16 reads
  // (65,536 / 4,096).
  for (std::size_t read = 0; read < kMostTypeAhead; read += kReadSize) {
    pollfd waiting{input_, POLLIN, 0};
    // The zero timeout keeps this from waiting when nothing has come. poll skips a negative
    // descriptor, so an input of -1 ends the loop here.
    if (::poll(&waiting, 1, 0) <= 0 || (waiting.revents & POLLIN) == 0) break;
    char bytes[kReadSize];
    const OsResult<Transfer> n = readPart(bytes);
    if (!n || n->bytes == 0) break;
    takeKeys(std::string_view(bytes, n->bytes), dropped);
    dropped.clear();
  }
}

OsResult<Transfer> CallerConnection::readPart(std::span<char> into) {
  return inputIsSocket_ ? receiveNow(input_, into) : readNow(input_, into);
}

void CallerConnection::takeKeys(std::string_view got, std::string& keys) {
  if (protocol_ == Protocol::telnet) {
    std::string data;
    decodeTelnet(telnet_, got, data);
    folding_.fold(data, keys);
  } else {
    folding_.fold(got, keys);
  }
}

void CallerConnection::startQueueIfSent() {
  // Until all is out, the sent bytes stay at the front: 10 queued with 4 sent leaves 6 pending.
  if (sent_ == pending_.size()) {
    pending_.clear();
    sent_ = 0;
  }
}

bool CallerConnection::read(std::string& keys) {
  dropTypeAhead();
  if (gone_) return false;
  char bytes[kReadSize];
  const OsResult<Transfer> n = readPart(bytes);
  // True with no keys added: the caller is still there but nothing has come.
  if (n && n->wouldWait) return true;
  if (!n || n->ended()) {
    hangUp();  // the end of the input (a closed socket, a closed pipe), a reset, EIO
    return false;
  }
  takeKeys(std::string_view(bytes, n->bytes), keys);
  return true;
}

void CallerConnection::send(std::string_view bytes) {
  if (gone_) return;
  startQueueIfSent();
  if (protocol_ == Protocol::telnet) {
    // Doubled while queueing, so a write may end between the two bytes of a pair and the next one
    // simply carries on.
    encodeTelnet(bytes, pending_);
  } else {
    pending_ += bytes;
  }
}

void CallerConnection::sendCommand(std::string_view command) {
  if (gone_ || protocol_ != Protocol::telnet) return;
  startQueueIfSent();
  pending_ += command;
}

OsResult<Transfer> CallerConnection::writePart(std::string_view bytes) {
  bytes = bytes.substr(0, kMostAtOnce);
  return outputIsSocket_ ? sendNow(writeFd_, bytes) : writeNow(writeFd_, bytes);
}

CallerConnection::WriteResult CallerConnection::writeSome() {
  if (pendingBytes() > 0) dropTypeAhead();
  if (gone_) return WriteResult::gone;
  bool wrote = false;
  while (pendingBytes() > 0) {
    const OsResult<Transfer> n = writePart(std::string_view(pending_).substr(sent_));
    if (n && n->bytes > 0) {
      sent_ += n->bytes;
      wrote = true;
      // Bytes that went out are progress, so the wait that stalled() measures starts again.
      waitingSince_ = Clock::now();
      continue;
    }
    if (n) break;  // the link is full
    hangUp();      // EPIPE, a reset, EIO: the caller's side is gone
    return WriteResult::gone;
  }
  if (pendingBytes() == 0) {
    pending_.clear();
    sent_ = 0;
  }
  // An empty queue counts as wrote, so blocked means that bytes remain and none could go.
  return wrote || pendingBytes() == 0 ? WriteResult::wrote : WriteResult::blocked;
}

bool CallerConnection::writableNow() const {
  return waitWritable(Clock::now());
}

bool CallerConnection::waitWritable(std::optional<Clock::time_point> deadline, int wakeFd) const {
  // True rather than a wait, so that the next writeSome() reports that the caller is gone.
  if (gone_) return true;
  pollfd watched[2] = {{writeFd_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
  std::optional<timespec> timeout;
  if (deadline) timeout = toTimespec(*deadline - Clock::now());
  const int ready = ::ppoll(watched, wakeFd >= 0 ? 2 : 1, timeout ? &*timeout : nullptr, nullptr);
  return ready > 0 && watched[0].revents != 0;
}

CallerConnection::FlushResult CallerConnection::flush(int wakeFd, const std::function<bool()>& stop,
                                                      std::optional<Clock::time_point> deadline) {
  Clock::time_point lastProgress = Clock::now();
  while (pendingBytes() > 0) {
    switch (writeSome()) {
      case WriteResult::gone:
        return FlushResult::gone;
      case WriteResult::wrote:
        lastProgress = Clock::now();
        continue;
      case WriteResult::blocked:
        break;
    }
    // Progress moves the stall limit on but never the deadline. With the last bytes out at 0.7 s,
    // giving up is due at 1.7 s, or at 1.2 s if that is the deadline.
    Clock::time_point giveUp = lastProgress + kStallLimit;
    if (deadline) giveUp = std::min(giveUp, *deadline);
    if (Clock::now() >= giveUp) {
      hangUp();
      return FlushResult::stalled;
    }
    pollfd watched[2] = {{writeFd_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    timespec timeout = toTimespec(giveUp - Clock::now());
    const int ready = ::ppoll(watched, wakeFd >= 0 ? 2 : 1, &timeout, nullptr);
    // Without a wakeFd the second entry is not passed to ppoll and its revents stays 0; an
    // interrupting signal still gets stop() asked. If stop() says no, the loop tries to write
    // again with the same time limit.
    if ((ready > 0 && watched[1].revents != 0) || (ready < 0 && errno == EINTR)) {
      if (stop()) {
        hangUp();
        return FlushResult::stopped;
      }
    }
  }
  return gone_ ? FlushResult::gone : FlushResult::written;
}

std::size_t CallerConnection::onTheLink() const {
  int queued = 0;
  // A failed ioctl is not an error here: a result of 0 can also mean that the system does not
  // tell.
  if (::ioctl(writeFd_, outputIsSocket_ ? SIOCOUTQ : TIOCOUTQ, &queued) == 0 && queued > 0) {
    return static_cast<std::size_t>(queued);
  }
  if (!outputIsSocket_ && ::ioctl(writeFd_, FIONREAD, &queued) == 0 && queued > 0) {
    return static_cast<std::size_t>(queued);
  }
  return 0;
}

bool CallerConnection::stalled(Clock::time_point now, bool moreToSend) {
  if (gone_) return false;
  const std::size_t link = pendingBytes() > 0 || moreToSend ? onTheLink() : 0;
  if (pendingBytes() == 0 && link == 0) {
    waitingSince_.reset();
    return false;
  }
  // Progress is a link that holds less than at the last look: 900 then 900 bytes lets the time run
  // on, 900 then 500 restarts it. A link that grew does not restart it here; writeSome() did so
  // when it wrote.
  if (!waitingSince_ || link < linkBefore_) waitingSince_ = now;  // it moves
  linkBefore_ = link;
  return now - *waitingSince_ >= kStallLimit;
}

void CallerConnection::discardPending() {
  pending_.clear();
  sent_ = 0;
}

void CallerConnection::hangUp() {
  gone_ = true;
  pending_.clear();
  pending_.shrink_to_fit();
  sent_ = 0;
}

}  // namespace vantrel
