#include "host/terminal/terminal_host.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/files/ini_file.h"
#include "host/files/screen_file.h"
#include "host/terminal/host_log.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kCtrlC = 3;
// While bytes wait to go, the host looks at least this often whether the link stalled.
constexpr std::chrono::milliseconds kStallCheck{100};
// While the link holds bytes it has not carried, the host looks again this often (the
// system says when there is room on a link, not when it is empty).
constexpr std::chrono::milliseconds kBusyRetry{10};
// How often a wait at a terminal wakes to see that the run is still in its foreground.
constexpr std::chrono::milliseconds kTerminalWakeInterval{500};

CallerConnection::Protocol protocolOf(TerminalSettings::Link link) {
  return link == TerminalSettings::Link::telnetSocket ? CallerConnection::Protocol::telnet
                                                      : CallerConnection::Protocol::raw;
}

}  // namespace

TerminalHost::TerminalHost(HostValues values, TerminalSettings settings)
    : values_(std::move(values)),
      settings_(std::move(settings)),
      session_(settings_.inputFd, settings_.outputFd, protocolOf(settings_.link), onSocket(),
               !settings_.plain),
      sender_(session_, settings_.charset, settings_.plain, settings_.perPoll, settings_.snapshots),
      lastKey_(Clock::now()),
      started_(lastKey_) {
  sender_.setLinkSpeed(settings_.linkBitsPerSecond);
  if (settings_.link == TerminalSettings::Link::telnetSocket && !settings_.plain) {
    session_.connection().sendCommand(kAskWindowSize);
    session_.connection().writeSome();
    awaitingSize_ = true;
    sizeAsked_ = Clock::now();
  }
  readScreenSize();
}

TerminalHost::~TerminalHost() {
  // What was drawn last goes out, after what still waits to go; then the session gives the
  // terminal back.
  if (session_.callerThere()) sender_.sendLast();
}

void TerminalHost::printText(std::string_view text) {
  sender_.printText(text);
}

void TerminalHost::putChar(std::uint8_t ch) {
  sender_.putChar(ch);
}

void TerminalHost::gotoXY(std::int16_t column, std::int16_t row) {
  sender_.gotoXY(column, row);
}

void TerminalHost::setColor(std::uint8_t attribute) {
  sender_.setColor(attribute);
}

void TerminalHost::clearToEol() {
  sender_.clearToEol();
}

std::uint8_t TerminalHost::pollKey() {
  // Between visible changes most polls cost only their sums: no clock, no system call.
  if (!hasKey() && !session_.anythingPending() && sender_.quickPoll()) {
    if (settings_.snapshots) settings_.snapshots->keyPolled();
    return 0;
  }
  return pollSlowly();
}

std::uint8_t TerminalHost::pollSlowly() {
  const Clock::time_point now = Clock::now();
  checkSignals(now);
  checkLimits(now);
  if (awaitingSize_) awaitWindowSize();
  sender_.poll(now, hasKey(), [this](Clock::time_point until) {
    waitUntil(until, true, false);
    return hasKey();
  });
  sender_.sendPlainPage();
  if (settings_.snapshots) settings_.snapshots->keyPolled();
  if (!hasKey()) return 0;
  sender_.restartPace();
  return takeKey();
}

std::uint8_t TerminalHost::waitKey() {
  checkSignals();
  if (awaitingSize_) awaitWindowSize();
  sender_.sendNewest();
  sender_.sendPlainPage();
  if (settings_.snapshots) settings_.snapshots->keyAwaited();
  while (!hasKey()) {
    checkLimits(Clock::now());
    std::optional<Clock::time_point> deadline = nextLimit();
    // At a terminal the wait wakes now and then to see that the run is still in front.
    if (session_.atTerminal()) {
      const Clock::time_point wake = Clock::now() + kTerminalWakeInterval;
      deadline = std::min(deadline.value_or(wake), wake);
    }
    waitUntil(deadline, true, true);
    checkSignals();
  }
  sender_.restartPace();
  return takeKey();
}

void TerminalHost::delayMs(std::uint32_t ms) {
  checkSignals();
  if (awaitingSize_) awaitWindowSize();
  sender_.sendNewest();
  if (settings_.snapshots) settings_.snapshots->paused();
  checkLimits(Clock::now());
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) waitUntil(deadline, false, true);
  sender_.restartPace();
}

void TerminalHost::showScreenFile(std::string_view name, std::string_view /*text*/) {
  if (auto bytes = readScreenFile(settings_.screenDirectory, name)) sender_.drawScreenFile(*bytes);
}

std::optional<std::string> TerminalHost::readIniValue(std::string_view path, std::string_view key,
                                                      std::size_t room) {
  return iniFiles_.value(path, key, room);
}

void TerminalHost::notifyHost(int code, std::string_view text) {
  // The announcement is for the operator; a log that cannot be written must not end the
  // caller's run.
  if (settings_.hostLog) settings_.hostLog->announce(code, text);
}

void TerminalHost::onReturnToHost() {}

void TerminalHost::checkSignals(std::optional<Clock::time_point> now) {
  if (settings_.callerGone) hangUp();
  const TerminalSession::Changes changes = session_.look(now);
  if (changes.resized || changes.redraw) readScreenSize();
  if (changes.redraw) sender_.redrawAfterStop();
}

void TerminalHost::waitUntil(std::optional<Clock::time_point> deadline, bool forKey, bool newest) {
  const CallerConnection& connection = session_.connection();
  for (;;) {
    if (newest) sender_.encodeNewest();
    sender_.writeWhatFits();
    if (forKey && hasKey()) return;
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return;
    std::optional<Clock::duration> timeout;
    if (deadline) timeout = *deadline - now;
    pollfd watched[3] = {{session_.wakeFd(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    if (forKey) watched[1] = {connection.inputFd(), POLLIN, 0};
    if (connection.pendingBytes() > 0) {
      watched[2] = {connection.outputFd(), POLLOUT, 0};
      if (!timeout || *timeout > kStallCheck) timeout = kStallCheck;
    } else if (newest && sender_.ahead()) {
      // Newer output is held back while the link is busy. Nothing tells when the system's
      // link has carried its bytes: look again a moment later; the link's speed says when
      // it is free.
      std::optional<Clock::duration> retry;
      if (connection.onTheLink() > 0) {
        retry = kBusyRetry;
      } else if (sender_.linkFreeAt() > now) {
        retry = std::max<Clock::duration>(sender_.linkFreeAt() - now, std::chrono::milliseconds(1));
      }
      if (retry && (!timeout || *timeout > *retry)) timeout = retry;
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
      session_.drainWake();
      checkSignals();
    }
    if (watched[1].revents != 0) readKeys();
    if (watched[2].revents & (POLLERR | POLLHUP)) hangUp();
  }
}

void TerminalHost::readKeys() {
  if (nextKey_ == keys_.size()) {
    keys_.clear();
    nextKey_ = 0;
  }
  const std::size_t before = keys_.size();
  // The end of the input, or a read error: the caller is gone.
  if (!session_.connection().read(keys_)) hangUp();
  if (session_.connection().takeWindowSizeChange()) readScreenSize();
  if (keys_.find(static_cast<char>(kCtrlC), before) != std::string::npos) hangUp();
}

void TerminalHost::readScreenSize() {
  std::optional<std::pair<int, int>> size = session_.screenSize();
  const std::optional<WindowSize> window = session_.connection().windowSize();
  if (!size && window && window->columns > 0 && window->rows > 0) {
    size = std::pair{window->columns, window->rows};
  }
  if (!size && settings_.screenRows > 0)
    size = std::pair{ScreenGrid::kColumns, *settings_.screenRows};
  sender_.setSize(size);
}

void TerminalHost::awaitWindowSize() {
  awaitingSize_ = false;
  const CallerConnection& connection = session_.connection();
  const Clock::time_point until = sizeAsked_ + kWindowSizeWait;
  while (!connection.windowSize() && !connection.windowSizeRefused() && Clock::now() < until) {
    pollfd watched[2] = {{session_.wakeFd(), POLLIN, 0}, {connection.inputFd(), POLLIN, 0}};
    const timespec limit = toTimespec(until - Clock::now());
    if (::ppoll(watched, 2, &limit, nullptr) < 0 && errno != EINTR) hangUp();
    if (watched[0].revents != 0) {
      session_.drainWake();
      checkSignals();
    }
    if (watched[1].revents != 0) readKeys();
  }
  readScreenSize();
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
