#include "host/terminal/terminal_mode.h"

#include <unistd.h>

#include <cerrno>

namespace vantrel {
namespace {

// Sets `mode` now. Made again when interrupted: a run started in the background is stopped
// by its first attempt (SIGTTOU) and makes it again once it is in the foreground.
bool setMode(int fd, const termios& mode) {
  for (;;) {
    if (::tcsetattr(fd, TCSANOW, &mode) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

RawTerminalMode::RawTerminalMode(int fd) : fd_(fd) {
  termios found{};
  if (!::isatty(fd) || ::tcgetattr(fd, &found) != 0) return;
  raw_ = found;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (setMode(fd, raw_)) saved_ = found;
}

RawTerminalMode::~RawTerminalMode() {
  if (!saved_) return;
  TerminalStopsHeld held;
  giveModeBack(fd_, *saved_);
}

void RawTerminalMode::reapply() {
  if (saved_) setMode(fd_, raw_);
}

void giveModeBack(int fd, const termios& mode) {
  ::tcflush(fd, TCIFLUSH);
  ::tcsetattr(fd, TCSANOW, &mode);
}

bool inTerminalForeground(int fd, pid_t group) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == group;
}

TerminalStopsHeld::TerminalStopsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &stops, &previous_);
}

TerminalStopsHeld::~TerminalStopsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vantrel
