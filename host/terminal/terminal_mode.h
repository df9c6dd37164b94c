// A terminal in raw mode for as long as the guard lives: no echo, no line editing, every
// byte a key as it is typed (Enter 13, Ctrl-C 3, Ctrl-Z 26, no signals from keys), no flow
// control. The output settings are left alone.
#pragma once

#include <signal.h>
#include <termios.h>

#include <optional>

namespace vantrel {

class RawTerminalMode {
 public:
  // Puts `fd` into raw mode when it is a terminal; leaves anything else (a pipe, a socket)
  // as it is.
  explicit RawTerminalMode(int fd);
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;
  // Restores the mode exactly as it was found, unless it was given away; keys typed but not
  // read are discarded, so they do not reach the shell.
  ~RawTerminalMode();

  bool active() const { return saved_.has_value(); }
  int fd() const { return fd_; }
  // The mode as found. REQUIRES: active().
  const termios& found() const { return *saved_; }
  // Puts raw mode on again, after someone else (a shell, while the run was stopped) had
  // the terminal.
  void reapply();
  // The terminal belongs to someone else now, in a mode of theirs: it is left alone.
  void giveAway() { saved_.reset(); }

 private:
  int fd_;
  std::optional<termios> saved_;  // the mode as found, when it was changed
  termios raw_{};
};

// Gives the terminal `fd` back in `mode`, at once: keys typed but not read are discarded, so
// they do not reach the shell. Not TCSAFLUSH, which waits until the output has gone out: on
// a terminal that stopped reading it would wait for ever (the output settings were never
// changed, so what is still queued goes out the same either way). Safe in a signal handler.
void giveModeBack(int fd, const termios& mode);

// False when `fd` is the controlling terminal of the run, whose process group is `group`
// (getpgrp(); a run never changes it), and another process group (a shell that took it back,
// a job that was brought to the front) is in its foreground. True for anything else: a
// pipe, a socket, a terminal that is not the run's own.
bool inTerminalForeground(int fd, pid_t group);

// Holds SIGTTOU back while it lives, so that a run that lost the terminal's foreground can
// still put back the modes it set instead of being stopped (or refused) for it.
class TerminalStopsHeld {
 public:
  TerminalStopsHeld();
  TerminalStopsHeld(const TerminalStopsHeld&) = delete;
  TerminalStopsHeld& operator=(const TerminalStopsHeld&) = delete;
  ~TerminalStopsHeld();

 private:
  sigset_t previous_;
};

}  // namespace vantrel
