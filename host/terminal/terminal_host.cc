#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/files/ini_file.h"
#include "host/files/screen_file.h"
#include "host/terminal/host_log.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kCtrlC = 3;
// Between the pacer's waits, the input is looked at no more often than this, which keeps
// a poll cheap and a key's effect prompt.
constexpr std::chrono::milliseconds kInputCheckInterval{1};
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

}  // namespace

TerminalHost::TerminalHost(HostValues values, TerminalSettings settings)
    : values_(std::move(values)),
      settings_(std::move(settings)),
      mode_(settings_.inputFd),
      outputIsTerminal_(::isatty(settings_.outputFd) != 0),
      encoder_(settings_.charset),
      pacer_(settings_.perPoll),
      lastKey_(Clock::now()),
      lastInputCheck_(lastKey_) {
  if (outputIsTerminal_) {
    // A failure here shows at the first flush, which ends the run.
    writeAll(
        settings_.outputFd, kAlternateScreenOn, [] { return true; }, std::nullopt);
  }
  readScreenSize();
  encoder_.start();

  if (mode_.active()) {
    restore_.modeFd = mode_.fd();
    restore_.mode = mode_.found();
    terminalFd_ = mode_.fd();
  } else if (outputIsTerminal_) {
    terminalFd_ = settings_.outputFd;
  }
  AnsiEncoder finishing(settings_.charset);
  finishing.finish();
  std::string leave = finishing.takeOutput();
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
  encoder_.finish();
  std::string last = encoder_.takeOutput();
  if (outputIsTerminal_) last += kAlternateScreenOff;
  // A first signal has already ended the run; only a further one stops these last bytes.
  int interruptions = 0;
  writeAll(
      settings_.outputFd, last, [&] { return ++interruptions > 1; }, Clock::now() + kFinishTimeout);
}

void TerminalHost::printText(std::string_view text) {
  encoder_.printText(text);
}

void TerminalHost::putChar(std::uint8_t ch) {
  encoder_.putChar(ch);
}

void TerminalHost::gotoXY(std::int16_t column, std::int16_t row) {
  encoder_.gotoXY(column, row);
}

void TerminalHost::setColor(std::uint8_t attribute) {
  encoder_.setColor(attribute);
}

void TerminalHost::clearToEol() {
  encoder_.clearToEol();
}

std::uint8_t TerminalHost::pollKey() {
  checkSignals();
  flush();
  if (settings_.snapshots) settings_.snapshots->keyPolled();
  const Clock::time_point now = Clock::now();
  checkIdleLimit(now);
  const Clock::duration wait = pacer_.poll(now);
  if (nextKey_ == keys_.size()) {
    if (wait > wait.zero()) {
      readInput(wait);
    } else if (now - lastInputCheck_ >= kInputCheckInterval) {
      readInput(Clock::duration::zero());
    }
  }
  return nextKey_ == keys_.size() ? 0 : takeKey();
}

std::uint8_t TerminalHost::waitKey() {
  checkSignals();
  flush();
  if (settings_.snapshots) settings_.snapshots->keyAwaited();
  while (nextKey_ == keys_.size()) {
    std::optional<Clock::duration> timeout;
    if (settings_.idleLimit.count() > 0) {
      const Clock::time_point now = Clock::now();
      checkIdleLimit(now);
      timeout = lastKey_ + settings_.idleLimit - now;
    }
    // At a terminal the wait wakes now and then to see that the run is still in front.
    if (terminalFd_ >= 0) {
      timeout =
          std::min<Clock::duration>(timeout.value_or(kTerminalWakeInterval), kTerminalWakeInterval);
    }
    readInput(timeout);
    checkSignals();
  }
  pacer_.restart();
  return takeKey();
}

void TerminalHost::delayMs(std::uint32_t ms) {
  checkSignals();
  flush();
  if (settings_.snapshots) settings_.snapshots->paused();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    pollfd wake{signals_.wakeFd(), POLLIN, 0};
    timespec timeout = toTimespec(deadline - now);
    if (::ppoll(&wake, 1, &timeout, nullptr) > 0) signals_.drainWake();
    checkSignals();
  }
  pacer_.restart();
}

void TerminalHost::showScreenFile(std::string_view name, std::string_view /*text*/) {
  if (auto bytes = readScreenFile(settings_.screenDirectory, name)) encoder_.screenFile(*bytes);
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
  encoder_.start();
  flush();
}

void TerminalHost::readScreenSize() {
  winsize size{};
  if (outputIsTerminal_ && ::ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    encoder_.setScreenSize(size.ws_col, size.ws_row);
  } else {
    encoder_.setScreenSize(AnsiEncoder::kColumns, AnsiEncoder::kRows);
  }
}

void TerminalHost::flush() {
  if (!encoder_.hasOutput()) return;
  std::string bytes = encoder_.takeOutput();
  WriteResult result = writeAll(
      settings_.outputFd, bytes, [&] { return signals_.hangUpRequested(); }, std::nullopt);
  if (result != WriteResult::written) hangUp();
  if (settings_.snapshots) settings_.snapshots->sent(bytes);
}

void TerminalHost::readInput(std::optional<Clock::duration> timeout) {
  pollfd watched[2] = {{settings_.inputFd, POLLIN, 0}, {signals_.wakeFd(), POLLIN, 0}};
  std::optional<timespec> limit;
  if (timeout) limit = toTimespec(*timeout);
  int ready = ::ppoll(watched, 2, limit ? &*limit : nullptr, nullptr);
  lastInputCheck_ = Clock::now();
  if (ready < 0) {
    if (errno != EINTR) hangUp();
    checkSignals();
    return;
  }
  if (watched[1].revents != 0) {
    signals_.drainWake();
    checkSignals();
  }
  if (watched[0].revents == 0) return;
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
