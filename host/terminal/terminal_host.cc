#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>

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
// How many polls in a row may skip the clock while nothing changes.
constexpr int kQuickPolls = 32;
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
// How long the last bytes that restore the terminal may take to go out: at the end of a
// run, and (only the bytes that restore it) after a hang-up.
constexpr std::chrono::milliseconds kFinishTimeout{1000};
constexpr std::chrono::milliseconds kAfterHangUpTimeout{250};
// While bytes wait to go, the host looks at least this often whether the link stalled.
constexpr std::chrono::milliseconds kStallCheck{100};
// How often a run at its terminal makes sure it is still in the terminal's foreground.
constexpr std::chrono::milliseconds kForegroundCheckInterval{100};
constexpr std::chrono::milliseconds kTerminalWakeInterval{500};

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";

}  // namespace

TerminalHost::TerminalHost(HostValues values, TerminalSettings settings)
    : values_(std::move(values)),
      settings_(std::move(settings)),
      connection_(settings_.inputFd, settings_.outputFd,
                  settings_.link == TerminalSettings::Link::telnetSocket
                      ? CallerConnection::Protocol::telnet
                      : CallerConnection::Protocol::raw),
      budget_(settings_.linkBitsPerSecond),
      outputIsTerminal_(!onSocket() && ::isatty(settings_.outputFd) != 0),
      pacer_(settings_.perPoll),
      lastKey_(Clock::now()),
      started_(lastKey_) {
  if (!onSocket()) mode_.emplace(settings_.inputFd);
  if (settings_.plain) plain_.emplace(settings_.charset);
  if (outputIsTerminal_ && !plain_) {
    connection_.send(kAlternateScreenOn);
    // A failure here shows at the first output, which ends the run.
    connection_.writeSome();
  }
  if (settings_.link == TerminalSettings::Link::telnetSocket && !plain_) {
    connection_.sendCommand(kAskWindowSize);
    connection_.writeSome();
    awaitingSize_ = true;
    sizeAsked_ = Clock::now();
  }
  readScreenSize();

  if (mode_ && mode_->active()) {
    restore_.modeFd = mode_->fd();
    restore_.mode = mode_->found();
    terminalFd_ = mode_->fd();
  } else if (outputIsTerminal_) {
    terminalFd_ = settings_.outputFd;
  }
  std::string leave;
  if (!onSocket() && !plain_) leave = kModesAtTheEnd;
  if (outputIsTerminal_ && !plain_) leave += kAlternateScreenOff;
  // Written where it never blocks, so that a signal's restore cannot hang on a stalled link.
  restore_.outputFd = connection_.writeFd();
  restore_.leaveLength = std::min(leave.size(), restore_.leave.size());
  leave.copy(restore_.leave.data(), restore_.leaveLength);
  signals_.restoreWith(&restore_);
  lastForegroundCheck_ = Clock::now();
  if (settings_.callerGone) {
    hungUp_ = true;
    connection_.hangUp();
  }
}

TerminalHost::~TerminalHost() {
  // The connection's descriptors close before the signal watch goes: from the end of this
  // body on, a signal's restore writes nothing (the number could be another file's by then).
  struct Forget {
    TerminalRestore& restore;
    ~Forget() { restore.outputFd = -1; }
  } forget{restore_};
  if (signals_.terminalGivenBack()) {
    // Stopped, then continued in the background: the terminal went back as it was found at
    // the stop, and belongs to the shell now.
    if (mode_) mode_->giveAway();
    return;
  }
  // A run that lost the terminal's foreground still puts back what it set.
  TerminalStopsHeld held;
  const bool hungUp = hungUp_ || signals_.hangUpRequested() || connection_.gone();
  std::string last;
  if (hungUp) {
    // The caller has gone: nothing more of the screen is sent, and what waits is dropped.
    connection_.hangUp();
    if (onSocket()) return;  // a socket has no terminal to put back
  } else if (!plain_ && modelAhead()) {
    // What was drawn last goes out, after what still waits to go.
    if (modesToSend_) last += kModes;
    encodeUpdate(view_, canvas_.grid, canvas_.column, canvas_.row, settings_.charset, last);
  }
  if (plain_) {
    if (!hungUp) last = "\r\n";  // the shell's prompt on a line of its own
  } else {
    last += kModesAtTheEnd;
    if (outputIsTerminal_) last += kAlternateScreenOff;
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
  // Between visible changes most polls cost only their sums: no clock, no system call. The
  // clock, the signals and the terminal are looked at every few polls, which take
  // microseconds of the clock's time when nothing is drawn.
  if (quickPolls_ > 0 && !holding_ && !hasKey() && !modelAhead() && !signals_.anythingPending()) {
    --quickPolls_;
    pacer_.pollAgain();
    if (settings_.snapshots) settings_.snapshots->keyPolled();
    return 0;
  }
  quickPolls_ = kQuickPolls;
  const Clock::time_point now = Clock::now();
  checkSignals(now);
  checkLimits(now);
  // What was drawn since the poll before shows when this poll's slice starts.
  const Clock::time_point due = pacer_.poll(now);
  if (!hasKey()) {
    if (holding_) {
      // The link has not carried what went before: look again now and then.
      if (pacer_.end(now) - now >= kBusyLead) {
        waitUntil(pacer_.end(now), true, false);
        holding_ = linkBusy();
        lastLinkLook_ = now;
      } else if (now - lastLinkLook_ >= kBusyLead) {
        // Polls that take longer than the time they stand for never lead the schedule: the
        // link is looked at all the same, or what waits would never go out.
        writeWhatFits();
        holding_ = linkBusy();
        lastLinkLook_ = now;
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
  sendPlainPage();
  if (settings_.snapshots) settings_.snapshots->keyPolled();
  if (!hasKey()) return 0;
  restartPace();
  return takeKey();
}

std::uint8_t TerminalHost::waitKey() {
  checkSignals();
  sendNewest();
  sendPlainPage();
  if (settings_.snapshots) settings_.snapshots->keyAwaited();
  while (!hasKey()) {
    checkLimits(Clock::now());
    std::optional<Clock::time_point> deadline = nextLimit();
    // At a terminal the wait wakes now and then to see that the run is still in front.
    if (terminalFd_ >= 0) {
      const Clock::time_point wake = Clock::now() + kTerminalWakeInterval;
      deadline = std::min(deadline.value_or(wake), wake);
    }
    waitUntil(deadline, true, true);
    checkSignals();
  }
  restartPace();
  return takeKey();
}

void TerminalHost::delayMs(std::uint32_t ms) {
  checkSignals();
  sendNewest();
  if (settings_.snapshots) settings_.snapshots->paused();
  checkLimits(Clock::now());
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) waitUntil(deadline, false, true);
  restartPace();
}

void TerminalHost::showScreenFile(std::string_view name, std::string_view /*text*/) {
  if (auto bytes = readScreenFile(settings_.screenDirectory, name)) {
    drawScreenFile(canvas_, *bytes, settings_.charset);
  }
}

void TerminalHost::restartPace() {
  pacer_.restart();
  quickPolls_ = 0;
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
  hungUp_ = true;
  connection_.hangUp();
  throw RunEnded{RunEnded::Why::callerHungUp};
}

void TerminalHost::checkSignals(std::optional<Clock::time_point> at) {
  if (hungUp_ || signals_.hangUpRequested()) hangUp();
  if (signals_.takeResize()) readScreenSize();
  if (signals_.takeContinued()) resumeAfterStop();
  if (terminalFd_ >= 0) {
    const Clock::time_point now = at.value_or(Clock::now());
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
  if (mode_) mode_->reapply();
  if (!signals_.terminalGivenBack()) return;
  signals_.reclaimTerminal();
  // Whatever had not gone out before the stop is out of date: the screen is drawn afresh.
  connection_.discardPending();
  if (outputIsTerminal_ && !plain_) connection_.send(kAlternateScreenOn);
  readScreenSize();
  holding_ = false;
  redrawAll();
  sendNewest();
}

void TerminalHost::readScreenSize() {
  winsize size{};
  const std::optional<WindowSize> window = connection_.windowSize();
  if (outputIsTerminal_ && !plain_ && ::ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0 && size.ws_row > 0) {
    setViewSize(view_, size.ws_col, size.ws_row);
  } else if (window && window->columns > 0 && window->rows > 0) {
    setViewSize(view_, window->columns, window->rows);
  } else if (settings_.screenRows && *settings_.screenRows > 0) {
    setViewSize(view_, ScreenGrid::kColumns, *settings_.screenRows);
  } else {
    setViewSize(view_, ScreenGrid::kColumns, ScreenGrid::kRows);
  }
}

void TerminalHost::awaitWindowSize() {
  awaitingSize_ = false;
  const Clock::time_point until = sizeAsked_ + kWindowSizeWait;
  while (!connection_.windowSize() && !connection_.windowSizeRefused() && Clock::now() < until) {
    pollfd watched[2] = {{signals_.wakeFd(), POLLIN, 0}, {connection_.inputFd(), POLLIN, 0}};
    const timespec limit = toTimespec(until - Clock::now());
    if (::ppoll(watched, 2, &limit, nullptr) < 0 && errno != EINTR) hangUp();
    if (watched[0].revents != 0) {
      signals_.drainWake();
      checkSignals();
    }
    if (watched[1].revents != 0) readKeys();
  }
  readScreenSize();
}

bool TerminalHost::modelAhead() const {
  if (canvas_.changed || !view_.known) return true;
  const bool cursorShown = canvas_.column >= 1 && canvas_.column <= view_.columns &&
                           canvas_.row >= 1 && canvas_.row <= view_.rows;
  return cursorShown &&
         view_.cursor != Position{static_cast<int>(canvas_.column), static_cast<int>(canvas_.row)};
}

bool TerminalHost::linkBusy() const {
  return connection_.pendingBytes() > 0 || (budget_.paced() && budget_.busy(Clock::now())) ||
         connection_.onTheLink() > 0;
}

void TerminalHost::sendOrHold() {
  holding_ = linkBusy();
  if (holding_) return;
  sendNewest();
  holding_ = connection_.pendingBytes() > 0;
}

void TerminalHost::encodeNewest() {
  if (awaitingSize_) awaitWindowSize();
  if (connection_.pendingBytes() > 0 || !modelAhead()) return;
  std::string bytes;
  if (modesToSend_) {
    bytes = kModes;
    modesToSend_ = false;
  }
  encodeUpdate(view_, canvas_.grid, canvas_.column, canvas_.row, settings_.charset, bytes);
  canvas_.changed = false;
  if (settings_.snapshots) settings_.snapshots->sent(bytes);
  if (plain_) {
    plain_->drawn(bytes);  // the caller gets pages, at the waits
  } else {
    connection_.send(bytes);
  }
}

void TerminalHost::sendPlainPage() {
  if (!plain_) return;
  encodeNewest();
  if (auto page = plain_->pageToSend()) connection_.send(*page);
  writeWhatFits();
}

void TerminalHost::writeWhatFits() {
  const std::size_t waiting = connection_.pendingBytes();
  if (connection_.writeSome() == CallerConnection::WriteResult::gone) hangUp();
  if (budget_.paced()) budget_.spend(waiting - connection_.pendingBytes(), Clock::now());
  // Output that waits to go, and took no step for a while: the caller's side stopped reading.
  if (connection_.stalled(Clock::now(), !plain_ && modelAhead())) hangUp();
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
    if (forKey) watched[1] = {connection_.inputFd(), POLLIN, 0};
    if (connection_.pendingBytes() > 0) {
      watched[2] = {connection_.outputFd(), POLLOUT, 0};
      if (!timeout || *timeout > kStallCheck) timeout = kStallCheck;
    } else if (newest && modelAhead() && linkBusy()) {
      // Nothing tells when the system's link has carried its bytes: look again a moment
      // later; the budget says when its link is free.
      Clock::duration retry = kBusyRetry;
      if (connection_.onTheLink() == 0) {
        retry = std::max<Clock::duration>(budget_.freeAt() - now, std::chrono::milliseconds(1));
      }
      if (!timeout || *timeout > retry) timeout = retry;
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
  if (!connection_.read(keys_)) hangUp();
  if (connection_.takeWindowSizeChange()) readScreenSize();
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
