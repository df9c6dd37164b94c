#include "host/terminal/terminal_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "host/host_services.h"

namespace vantrel {
namespace {

// What a shell expects back at the end: colours reset, wrap on, the cursor shown.
constexpr std::string_view kModesAtTheEnd = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";
// How long the last bytes may take to go out: at the end of a run, and (only the bytes that
// restore a terminal) after a hang-up.
constexpr std::chrono::milliseconds kFinishTimeout{1000};
constexpr std::chrono::milliseconds kAfterHangUpTimeout{250};
// How often a run at its terminal makes sure it is still in the terminal's foreground.
constexpr std::chrono::milliseconds kForegroundCheckInterval{100};

}  // namespace

TerminalSession::TerminalSession(int inputFd, int outputFd, CallerConnection::Protocol protocol,
                                 bool socket, bool ansi)
    : connection_(inputFd, outputFd, protocol),
      socket_(socket),
      ansi_(ansi),
      outputIsTerminal_(!socket && ::isatty(outputFd) != 0),
      group_(::getpgrp()) {
  if (!socket_) mode_.emplace(inputFd);
  if (outputIsTerminal_ && ansi_) {
    connection_.send(kAlternateScreenOn);
    // A failure here shows at the first output, which ends the run.
    connection_.writeSome();
  }
  if (mode_ && mode_->active()) {
    restore_.modeFd = mode_->fd();
    restore_.mode = mode_->found();
    terminalFd_ = mode_->fd();
  } else if (outputIsTerminal_) {
    terminalFd_ = outputFd;
  }
  if (ansi_) {
    leave_ = kModesAtTheEnd;
    if (outputIsTerminal_) leave_ += kAlternateScreenOff;
  }
  // A signal gives a socket nothing: it ends the run as a hang-up, or the process. Its bytes
  // are written where they never block, so that the restore cannot hang on a stalled link.
  if (!socket_) {
    restore_.outputFd = connection_.writeFd();
    restore_.leaveLength = std::min(leave_.size(), restore_.leave.size());
    leave_.copy(restore_.leave.data(), restore_.leaveLength);
  }
  signals_.restoreWith(&restore_);
  lastForegroundCheck_ = Clock::now();
}

TerminalSession::~TerminalSession() {
  if (signals_.terminalGivenBack()) {
    // Stopped, then continued in the background: the terminal went back as it was found at
    // the stop, and belongs to the shell now.
    if (mode_) mode_->giveAway();
  } else {
    giveBack();
  }
  // The connection's descriptors close before the signal watch goes: from here on a
  // signal's restore writes nothing (the number could be another file's by then).
  restore_.outputFd = -1;
}

void TerminalSession::giveBack() {
  // A run that lost the terminal's foreground still puts back what it set.
  TerminalStopsHeld held;
  const bool gone = hungUp();
  // The caller has gone: nothing more of the screen is sent, and what waits is dropped; a
  // socket has no terminal to put back.
  if (gone) connection_.hangUp();
  std::string last;
  if (ansi_) {
    if (!(gone && socket_)) last = leave_;
  } else if (!gone) {
    last = "\r\n";  // the shell's prompt on a line of its own
  }
  if (last.empty()) return;
  // After a hang-up the connection sends nothing more; the bytes that put a terminal back
  // still get their short chance, on a connection of their own.
  std::optional<CallerConnection> closing;
  if (connection_.gone()) {
    closing.emplace(connection_.inputFd(), connection_.outputFd(), CallerConnection::Protocol::raw);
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
      Clock::now() + (gone ? kAfterHangUpTimeout : kFinishTimeout));
}

void TerminalSession::hangUp() {
  hungUp_ = true;
  connection_.hangUp();
  throw RunEnded{RunEnded::Why::callerHungUp};
}

bool TerminalSession::hungUp() const {
  return hungUp_ || signals_.hangUpRequested() || connection_.gone();
}

bool TerminalSession::callerThere() const {
  return !hungUp() && !signals_.terminalGivenBack();
}

TerminalSession::Changes TerminalSession::look(std::optional<Clock::time_point> at) {
  if (signals_.hangUpRequested()) hangUp();
  Changes changes;
  changes.resized = signals_.takeResize();
  if (signals_.takeContinued()) changes.redraw = resumeAfterStop();
  if (terminalFd_ >= 0) {
    const Clock::time_point now = at.value_or(Clock::now());
    if (now - lastForegroundCheck_ >= kForegroundCheckInterval) {
      lastForegroundCheck_ = now;
      if (!inTerminalForeground(terminalFd_, group_)) hangUp();
    }
  }
  return changes;
}

bool TerminalSession::resumeAfterStop() {
  // Continued in the background, the run has no caller in front of it.
  if (terminalFd_ >= 0 && !inTerminalForeground(terminalFd_, group_)) hangUp();
  // After a stop that could not be caught (SIGSTOP) the shell may have set its own mode.
  if (mode_) mode_->reapply();
  if (!signals_.terminalGivenBack()) return false;
  signals_.reclaimTerminal();
  // Whatever had not gone out before the stop is out of date.
  connection_.discardPending();
  if (outputIsTerminal_ && ansi_) connection_.send(kAlternateScreenOn);
  return true;
}

std::optional<std::pair<int, int>> TerminalSession::screenSize() const {
  winsize size{};
  if (outputIsTerminal_ && ansi_ && ::ioctl(connection_.outputFd(), TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0 && size.ws_row > 0) {
    return std::pair{static_cast<int>(size.ws_col), static_cast<int>(size.ws_row)};
  }
  return std::nullopt;
}

}  // namespace vantrel
