#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/files/ini_file.h"
#include "host/files/screen_file.h"
#include "host/screen/screen_file_drawing.h"
#include "host/terminal/host_log.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kCtrlC = 3;
// While polls draw nothing new, the schedule may run this far ahead of the clock before the
// host waits it out: a prompt that never changes wakes the host once a second.
constexpr std::chrono::seconds kIdleLead{1};
// While the link is busy, polls wait only once the schedule leads by this much, so that the
// host looks at the link a few hundred times a second at the most.
constexpr std::chrono::milliseconds kBusyLead{4};
// While the link holds bytes it has not carried, the host looks again this often (the
// system says when there is room on a link, not when it is empty).
constexpr std::chrono::milliseconds kBusyRetry{10};
// What the terminal is set to at the start and after redrawAll: automatic wrap off, so the
// last column and the last row never scroll the screen.
constexpr std::string_view kModes = "\x1b[?7l";
// What a shell expects back at the end: colours reset, wrap on, the cursor shown.
constexpr std::string_view kModesAtTheEnd = "\x1b[0m\x1b[?7h\x1b[?25h";
// How long the last bytes that restore the terminal may take to go out.
constexpr std::chrono::milliseconds kFinishTimeout{1000};
// How often a run at its terminal makes sure it is still in the terminal's foreground.
constexpr std::chrono::milliseconds kForegroundCheckInterval{100};
constexpr std::chrono::milliseconds kTerminalWakeInterval{500};

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";

timespec toTimespec(std::chrono::steady_clock::duration duration) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  if (nanos < 0) nanos = 0;
  return timespec{static_cast<time_t>(nanos / 1'000'000'000),
                  static_cast<long>(nanos % 1'000'000'000)};
}

enum class WriteResult { written, failed, interrupted };

// Writes all of `bytes` to `fd`, waiting while a non-blocking descriptor is full. Stops at
// an error, or at an interruption for which `stop` says so, or when `deadline` passes.
template <typename Stop>
WriteResult writeAll(int fd, std::string_view bytes, Stop stop,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (stop()) return WriteResult::interrupted;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      std::optional<timespec> timeout;
      if (deadline) {
        auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) return WriteResult::failed;
        timeout = toTimespec(left);
      }
      if (::ppoll(&out, 1, timeout ? &*timeout : nullptr, nullptr) < 0 && errno == EINTR &&
          stop()) {
        return WriteResult::interrupted;
      }
      continue;
    }
    return WriteResult::failed;
  }
  return WriteResult::written;
}

bool isSocket(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// The output opened anew, as a description of its own that does not block (setting
// O_NONBLOCK on the one the run was handed would change it for the caller's shell too).
// Nothing when the system cannot (a socket is written with MSG_DONTWAIT instead).
FileDescriptor nonBlockingCopy(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return FileDescriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The bytes written to `fd` that the link has not carried yet, where the system tells.
int bytesOnTheLink(int fd, bool socket) {
  int queued = 0;
  if (::ioctl(fd, socket ? SIOCOUTQ : TIOCOUTQ, &queued) == 0 && queued > 0) return queued;
  // A pipe tells how much its reader has not read yet.
  if (!socket && ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) return queued;
  return 0;
}

}  // namespace

TerminalHost::TerminalHost(HostValues values, TerminalSettings settings)
    : values_(std::move(values)),
      settings_(std::move(settings)),
      mode_(settings_.inputFd),
      outputIsTerminal_(::isatty(settings_.outputFd) != 0),
      outputIsSocket_(isSocket(settings_.outputFd)),
      nonBlockingOutput_(outputIsSocket_ ? FileDescriptor() : nonBlockingCopy(settings_.outputFd)),
      pacer_(settings_.perPoll),
      lastKey_(Clock::now()) {
  if (outputIsTerminal_) {
    // A failure here shows at the first flush, which ends the run.
    writeAll(
        settings_.outputFd, kAlternateScreenOn, [] { return true; }, std::nullopt);
  }
  readScreenSize();

  if (mode_.active()) {
    restore_.modeFd = mode_.fd();
    restore_.mode = mode_.found();
    terminalFd_ = mode_.fd();
  } else if (outputIsTerminal_) {
    terminalFd_ = settings_.outputFd;
  }
  std::string leave(kModesAtTheEnd);
  if (outputIsTerminal_) leave += kAlternateScreenOff;
  restore_.outputFd = settings_.outputFd;
  restore_.leaveLength = std::min(leave.size(), restore_.leave.size());
  leave.copy(restore_.leave.data(), restore_.leaveLength);
  signals_.restoreWith(&restore_);
  lastForegroundCheck_ = Clock::now();
}

TerminalHost::~TerminalHost() {
  if (signals_.terminalGivenBack()) {
    // Stopped, then continued in the background: the terminal went back as it was found at
    // the stop, and belongs to the shell now.
    mode_.giveAway();
    return;
  }
  // A run that lost the terminal's foreground still puts back what it set.
  TerminalStopsHeld held;
  // What was drawn last goes out, after what still waits to go.
  std::string last = std::move(unsent_);
  if (modelAhead()) {
    if (modesToSend_) last += kModes;
    encodeUpdate(view_, canvas_.grid, canvas_.column, canvas_.row, settings_.charset, last);
  }
  last += kModesAtTheEnd;
  if (outputIsTerminal_) last += kAlternateScreenOff;
  // A first signal has already ended the run; only a further one stops these last bytes.
  int interruptions = 0;
  writeAll(
      settings_.outputFd, last, [&] { return ++interruptions > 1; }, Clock::now() + kFinishTimeout);
}

void TerminalHost::printText(std::string_view text) {
  drawText(canvas_, text, settings_.charset);
  if (canvas_.cleared) {
    canvas_.cleared = false;
    if (settings_.snapshots) settings_.snapshots->screenCleared();
  }
}

void TerminalHost::putChar(std::uint8_t ch) {
  drawByte(canvas_, ch, settings_.charset);
}

void TerminalHost::gotoXY(std::int16_t column, std::int16_t row) {
  canvas_.column = column;
  canvas_.row = row;
}

void TerminalHost::setColor(std::uint8_t attribute) {
  canvas_.attribute = attribute;
}

void TerminalHost::clearToEol() {
  clearToEndOfRow(canvas_);
}

std::uint8_t TerminalHost::pollKey() {
  checkSignals();
  const Clock::time_point now = Clock::now();
  checkIdleLimit(now);
  // What was drawn since the poll before shows when this poll's slice starts.
  const Clock::time_point due = pacer_.poll(now);
  if (!hasKey()) {
    if (holding_) {
      // The link has not carried what went before: look again now and then.
      if (pacer_.end(now) - now >= kBusyLead) {
        waitUntil(pacer_.end(now), true, false);
        holding_ = linkBusy();
      }
      if (!holding_ && !hasKey()) sendOrHold();
    } else if (modelAhead()) {
      if (due > now) waitUntil(due, true, false);
      // A key that came meanwhile takes effect at once; what it makes the plug-in draw goes
      // out with this.
      if (!hasKey() || settings_.snapshots) sendOrHold();
    } else if (pacer_.end(now) - now >= kIdleLead) {
      waitUntil(pacer_.end(now), true, false);
    }
  }
  if (settings_.snapshots) settings_.snapshots->keyPolled();
  if (!hasKey()) return 0;
  pacer_.restart();
  return takeKey();
}

std::uint8_t TerminalHost::waitKey() {
  checkSignals();
  sendNewest();
  if (settings_.snapshots) settings_.snapshots->keyAwaited();
  while (!hasKey()) {
    std::optional<Clock::time_point> deadline;
    if (settings_.idleLimit.count() > 0) {
      checkIdleLimit(Clock::now());
      deadline = lastKey_ + settings_.idleLimit;
    }
    // At a terminal the wait wakes now and then to see that the run is still in front.
    if (terminalFd_ >= 0) {
      const Clock::time_point wake = Clock::now() + kTerminalWakeInterval;
      deadline = std::min(deadline.value_or(wake), wake);
    }
    waitUntil(deadline, true, true);
    checkSignals();
  }
  pacer_.restart();
  return takeKey();
}

void TerminalHost::delayMs(std::uint32_t ms) {
  checkSignals();
  sendNewest();
  if (settings_.snapshots) settings_.snapshots->paused();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) waitUntil(deadline, false, true);
  pacer_.restart();
}

void TerminalHost::showScreenFile(std::string_view name, std::string_view /*text*/) {
  if (auto bytes = readScreenFile(settings_.screenDirectory, name)) {
    drawScreenFile(canvas_, *bytes, settings_.charset);
  }
}

void TerminalHost::redrawAll() {
  forgetView(view_);
  modesToSend_ = true;
}

std::optional<std::string> TerminalHost::readIniValue(std::string_view path, std::string_view key,
                                                      std::size_t room) {
  return iniFiles_.value(path, key, room);
}

void TerminalHost::notifyHost(int code, std::string_view text) {
  if (!settings_.hostLog) return;
  // The announcement is for the operator; a log that cannot be written must not end the
  // caller's run.
  static_cast<void>(appendToHostLog(
      *settings_.hostLog, hostLogLine(std::time(nullptr), values_.nodeNumber, code, text)));
}

void TerminalHost::onReturnToHost() {}

void TerminalHost::hangUp() {
  throw RunEnded{RunEnded::Why::callerHungUp};
}

void TerminalHost::checkSignals() {
  if (signals_.hangUpRequested()) hangUp();
  if (signals_.takeResize()) readScreenSize();
  if (signals_.takeContinued()) resumeAfterStop();
  if (terminalFd_ >= 0) {
    const Clock::time_point now = Clock::now();
    if (now - lastForegroundCheck_ >= kForegroundCheckInterval) {
      lastForegroundCheck_ = now;
      if (!inTerminalForeground(terminalFd_)) hangUp();
    }
  }
}

void TerminalHost::resumeAfterStop() {
  // Continued in the background, the run has no caller in front of it.
  if (terminalFd_ >= 0 && !inTerminalForeground(terminalFd_)) hangUp();
  // After a stop that could not be caught (SIGSTOP) the shell may have set its own mode.
  mode_.reapply();
  if (!signals_.terminalGivenBack()) return;
  signals_.reclaimTerminal();
  if (outputIsTerminal_) {
    writeAll(
        settings_.outputFd, kAlternateScreenOn, [&] { return signals_.hangUpRequested(); },
        std::nullopt);
  }
  readScreenSize();
  // Whatever had not gone out before the stop is out of date: the screen is drawn afresh.
  unsent_.clear();
  holding_ = false;
  redrawAll();
  sendNewest();
}

void TerminalHost::readScreenSize() {
  winsize size{};
  if (outputIsTerminal_ && ::ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    setViewSize(view_, size.ws_col, size.ws_row);
  } else {
    setViewSize(view_, ScreenGrid::kColumns, ScreenGrid::kRows);
  }
}

bool TerminalHost::modelAhead() const {
  if (canvas_.changed || !view_.known) return true;
  const bool cursorShown = canvas_.column >= 1 && canvas_.column <= view_.columns &&
                           canvas_.row >= 1 && canvas_.row <= view_.rows;
  return cursorShown &&
         view_.cursor != Position{static_cast<int>(canvas_.column), static_cast<int>(canvas_.row)};
}

bool TerminalHost::linkBusy() const {
  return !unsent_.empty() || bytesOnTheLink(settings_.outputFd, outputIsSocket_) > 0;
}

void TerminalHost::sendOrHold() {
  holding_ = linkBusy();
  if (holding_) return;
  sendNewest();
  holding_ = !unsent_.empty();
}

void TerminalHost::encodeNewest() {
  if (!unsent_.empty() || !modelAhead()) return;
  std::string bytes;
  if (modesToSend_) {
    bytes = kModes;
    modesToSend_ = false;
  }
  encodeUpdate(view_, canvas_.grid, canvas_.column, canvas_.row, settings_.charset, bytes);
  canvas_.changed = false;
  if (settings_.snapshots) settings_.snapshots->sent(bytes);
  unsent_ = std::move(bytes);
}

void TerminalHost::writeWhatFits() {
  std::size_t written = 0;
  while (written < unsent_.size()) {
    const char* from = unsent_.data() + written;
    const std::size_t size = unsent_.size() - written;
    ssize_t n;
    if (outputIsSocket_) {
      n = ::send(settings_.outputFd, from, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (nonBlockingOutput_.valid()) {
      n = ::write(nonBlockingOutput_.get(), from, size);
    } else {
      // Where the output cannot be had without blocking, it is written when it has room.
      pollfd out{settings_.outputFd, POLLOUT, 0};
      if (::poll(&out, 1, 0) <= 0) break;
      n = ::write(settings_.outputFd, from, size);
    }
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      checkSignals();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      unsent_.clear();
      hangUp();
    }
  }
  unsent_.erase(0, written);
}

void TerminalHost::waitUntil(std::optional<Clock::time_point> deadline, bool forKey, bool newest) {
  for (;;) {
    if (newest) encodeNewest();
    writeWhatFits();
    if (forKey && hasKey()) return;
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return;
    std::optional<Clock::duration> timeout;
    if (deadline) timeout = *deadline - now;
    pollfd watched[3] = {{signals_.wakeFd(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    if (forKey) watched[1] = {settings_.inputFd, POLLIN, 0};
    if (!unsent_.empty()) {
      watched[2] = {settings_.outputFd, POLLOUT, 0};
    } else if (newest && modelAhead() && linkBusy()) {
      // Nothing tells when the link has carried its bytes: look again a moment later.
      if (!timeout || *timeout > kBusyRetry) timeout = kBusyRetry;
    }
    std::optional<timespec> limit;
    if (timeout) limit = toTimespec(*timeout);
    const int ready = ::ppoll(watched, 3, limit ? &*limit : nullptr, nullptr);
    if (ready < 0) {
      if (errno != EINTR) hangUp();
      checkSignals();
      continue;
    }
    if (watched[0].revents != 0) {
      signals_.drainWake();
      checkSignals();
    }
    if (watched[1].revents != 0) readKeys();
    if (watched[2].revents & (POLLERR | POLLHUP)) {
      unsent_.clear();
      hangUp();
    }
  }
}

void TerminalHost::readKeys() {
  char bytes[256];
  ssize_t n = ::read(settings_.inputFd, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) hangUp();  // the end of the input, or a read error: the caller is gone
  std::string_view read(bytes, static_cast<std::size_t>(n));
  if (read.find(static_cast<char>(kCtrlC)) != std::string_view::npos) hangUp();
  if (nextKey_ == keys_.size()) {
    keys_.clear();
    nextKey_ = 0;
  }
  keys_ += read;
}

void TerminalHost::checkIdleLimit(Clock::time_point now) {
  if (settings_.idleLimit.count() > 0 && now - lastKey_ >= settings_.idleLimit) hangUp();
}

std::uint8_t TerminalHost::takeKey() {
  lastKey_ = Clock::now();
  return static_cast<std::uint8_t>(keys_[nextKey_++]);
}

}  // namespace vantrel
