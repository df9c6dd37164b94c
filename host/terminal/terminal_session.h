// The caller's end of the link as a run borrows it, and the one place that gives it back:
// the connection (host/terminal/caller_connection.h); the signals the run listens to
// (host/terminal/signal_watch.h); and where the caller is at a terminal, its raw mode
// (host/terminal/terminal_mode.h), its foreground, and the alternate screen. On a socket
// nothing of a terminal's (its mode, its size, the alternate screen, its foreground) is
// touched.
//
// The caller has hung up (hangUp(), which ends the run as RunEnded{callerHungUp}) when a
// signal asks for it (SIGHUP, SIGTERM, SIGINT) or the run is no longer in its terminal's
// foreground (the shell that started it went away, or it was continued in the background).
// Stopped (SIGTSTP), the run gives the terminal back as it was found; continued, look()
// says the screen must be drawn afresh, with the mode and the alternate screen set again.
//
// The restore: however the run ends, the session leaves a terminal as it was found: its
// mode, the cursor shown, colours reset, automatic wrap on, and the screen that was there
// before the run. Those bytes are built once, here; a stop or fatal signal writes them from
// its handler, the end of the run after what still waits to go, with a short time to go
// out; a caller that hung up gets none of them on a socket. A run stopped and continued in
// the background leaves the terminal to the shell that has it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "host/terminal/caller_connection.h"
#include "host/terminal/signal_watch.h"
#include "host/terminal/terminal_mode.h"

namespace vantrel {

class TerminalSession {
 public:
  using Clock = std::chrono::steady_clock;

  // The caller on `inputFd` and `outputFd`, spoken to in `protocol`; `socket` when they are
  // a socket; `ansi` when the caller's terminal is sent ANSI (not plain pages).
  TerminalSession(int inputFd, int outputFd, CallerConnection::Protocol protocol, bool socket,
                  bool ansi);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  // The restore.
  ~TerminalSession();

  CallerConnection& connection() { return connection_; }
  const CallerConnection& connection() const { return connection_; }

  // The caller is gone: nothing more is sent, and the run ends.
  [[noreturn]] void hangUp();
  // Whether the caller is still there to be shown the screen.
  bool callerThere() const;

  // What the signals and the terminal said since the last look; hangs up when a signal asked
  // for it or the run lost its terminal's foreground (looked at every 100 ms; `now` saves a
  // poll reading the clock twice).
  struct Changes {
    bool resized = false;  // the terminal changed its size
    bool redraw = false;   // continued after a stop: the screen must be drawn afresh
  };
  Changes look(std::optional<Clock::time_point> now = std::nullopt);
  // True while a hang-up, a resize or a continue waits to be looked at: a quick look.
  bool anythingPending() const { return signals_.anythingPending(); }
  // Whether the run is at a terminal, whose foreground it must hold (a wait wakes now and
  // then to look).
  bool atTerminal() const { return terminalFd_ >= 0; }
  // The size of the caller's terminal, when the output is one that is sent ANSI and says it.
  std::optional<std::pair<int, int>> screenSize() const;

  // Readable when a signal came; drainWake() empties it.
  int wakeFd() const { return signals_.wakeFd(); }
  void drainWake() { signals_.drainWake(); }

 private:
  bool hungUp() const;
  // After a stop: the run's mode again and, when the terminal had been given back, the
  // alternate screen; true when the screen must be drawn afresh.
  bool resumeAfterStop();
  // The last bytes: what gives the terminal back, after what still waits to go.
  void giveBack();

  TerminalRestore restore_;  // what a stop or fatal signal puts back; outlives the watch
  SignalWatch signals_;
  CallerConnection connection_;          // holds what is encoded and not yet written
  std::optional<RawTerminalMode> mode_;  // on a terminal only; never on a socket
  bool socket_;
  bool ansi_;
  bool outputIsTerminal_;
  std::string leave_;    // the bytes that give the terminal back
  pid_t group_;          // the run's process group
  int terminalFd_ = -1;  // the run's terminal, whose foreground it must hold; -1: none
  Clock::time_point lastForegroundCheck_;
  bool hungUp_ = false;
};

}  // namespace vantrel
