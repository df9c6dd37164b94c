#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>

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
// How long the last bytes that restore the terminal may take to go out: at the end of a
// run, and (only the bytes that restore it) after a hang-up.
constexpr std::chrono::milliseconds kFinishTimeout{1000};
constexpr std::chrono::milliseconds kAfterHangUpTimeout{250};

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";

timespec toTimespec(std::chrono::steady_clock::duration duration) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  if (nanos < 0) nanos = 0;
  return timespec{static_cast<time_t>(nanos / 1'000'000'000),
                  static_cast<long>(nanos % 1'000'000'000)};
}

}  // namespace

TerminalHost::TerminalHost(HostValues values, TerminalSettings settings)
    : values_(std::move(values)),
      settings_(std::move(settings)),
      connection_(
          settings_.inputFd, settings_.outputFd,
          settings_.telnet ? CallerConnection::Protocol::telnet : CallerConnection::Protocol::raw),
      outputIsTerminal_(!settings_.telnet && ::isatty(settings_.outputFd) != 0),
      encoder_(settings_.charset),
      pacer_(settings_.perPoll),
      lastKey_(Clock::now()),
      lastInputCheck_(lastKey_),
      started_(lastKey_) {
  if (!settings_.telnet) mode_.emplace(settings_.inputFd);
  if (settings_.plain) plain_.emplace(settings_.charset);
  if (outputIsTerminal_ && !plain_) connection_.send(kAlternateScreenOn);
  readScreenSize();
  encoder_.start();
}

TerminalHost::~TerminalHost() {
  const bool hungUp = hungUp_ || signals_.hangUpRequested() || connection_.gone();
  if (hungUp) {
    // The caller has gone: what the run drew and did not send yet stays unsent.
    encoder_.takeOutput();
    connection_.hangUp();
    if (settings_.telnet) return;  // a socket has no terminal to put back
  }
  encoder_.finish();
  std::string last = encoder_.takeOutput();
  if (plain_) {
    last = hungUp ? "" : "\r\n";  // the shell's prompt on a line of its own
  } else if (outputIsTerminal_) {
    last += kAlternateScreenOff;
  }
  // After a hang-up the connection sends nothing more; the bytes that put a terminal back
  // still get their short chance, on a connection of their own.
  std::optional<CallerConnection> closing;
  if (connection_.gone()) {
    closing.emplace(settings_.inputFd, settings_.outputFd, CallerConnection::Protocol::raw);
  }
  CallerConnection& out = closing ? *closing : connection_;
  out.send(last);
  // A first signal has already ended the run; only a further one stops these last bytes.
  int interruptions = 0;
  out.flush(
      signals_.wakeFd(),
      [&] {
        signals_.drainWake();
        return ++interruptions > 1;
      },
      Clock::now() + (hungUp ? kAfterHangUpTimeout : kFinishTimeout));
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
  flush(true);
  if (settings_.snapshots) settings_.snapshots->keyPolled();
  const Clock::time_point now = Clock::now();
  checkLimits(now);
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
  flush(true);
  if (settings_.snapshots) settings_.snapshots->keyAwaited();
  while (nextKey_ == keys_.size()) {
    const Clock::time_point now = Clock::now();
    checkLimits(now);
    std::optional<Clock::duration> timeout;
    if (auto limit = nextLimit()) timeout = *limit - now;
    readInput(timeout);
  }
  pacer_.restart();
  return takeKey();
}

void TerminalHost::delayMs(std::uint32_t ms) {
  checkSignals();
  flush(false);
  if (settings_.snapshots) settings_.snapshots->paused();
  checkLimits(Clock::now());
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
  hungUp_ = true;
  connection_.hangUp();
  throw RunEnded{RunEnded::Why::callerHungUp};
}

void TerminalHost::checkSignals() {
  if (signals_.hangUpRequested()) hangUp();
  if (signals_.takeResize()) readScreenSize();
}

void TerminalHost::readScreenSize() {
  winsize size{};
  if (outputIsTerminal_ && !plain_ && ::ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0 && size.ws_row > 0) {
    encoder_.setScreenSize(size.ws_col, size.ws_row);
  } else {
    encoder_.setScreenSize(AnsiEncoder::kColumns, AnsiEncoder::kRows);
  }
}

void TerminalHost::flush(bool callerWaited) {
  std::string bytes = encoder_.takeOutput();
  if (plain_) {
    plain_->drawn(bytes);
    if (callerWaited) {
      if (auto page = plain_->pageToSend()) connection_.send(*page);
    }
  } else {
    connection_.send(bytes);
  }
  if (bytes.empty() && connection_.pendingBytes() == 0) return;
  auto result = connection_.flush(signals_.wakeFd(), [&] {
    signals_.drainWake();
    return signals_.hangUpRequested();
  });
  if (result != CallerConnection::FlushResult::written) hangUp();
  if (settings_.snapshots) settings_.snapshots->sent(bytes);
}

void TerminalHost::readInput(std::optional<Clock::duration> timeout) {
  pollfd watched[2] = {{connection_.inputFd(), POLLIN, 0}, {signals_.wakeFd(), POLLIN, 0}};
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
  if (nextKey_ == keys_.size()) {
    keys_.clear();
    nextKey_ = 0;
  }
  const std::size_t before = keys_.size();
  // The end of the input, or a read error: the caller is gone.
  if (!connection_.read(keys_)) hangUp();
  if (keys_.find(static_cast<char>(kCtrlC), before) != std::string::npos) hangUp();
}

void TerminalHost::checkLimits(Clock::time_point now) {
  if (auto limit = nextLimit(); limit && now >= *limit) hangUp();
}

std::optional<TerminalHost::Clock::time_point> TerminalHost::nextLimit() const {
  std::optional<Clock::time_point> limit;
  if (settings_.idleLimit.count() > 0) limit = lastKey_ + settings_.idleLimit;
  if (settings_.timeLimit.count() > 0) {
    const Clock::time_point timeUp = started_ + settings_.timeLimit;
    limit = limit ? std::min(*limit, timeUp) : timeUp;
  }
  return limit;
}

std::uint8_t TerminalHost::takeKey() {
  lastKey_ = Clock::now();
  return static_cast<std::uint8_t>(keys_[nextKey_++]);
}

}  // namespace vantrel
