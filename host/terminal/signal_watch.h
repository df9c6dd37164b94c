// The signals a run at a terminal listens to, for as long as the watch lives:
//  - SIGHUP (the terminal or connection went away), SIGTERM and SIGINT end the run as a
//    hang-up;
//  - SIGWINCH says the terminal changed its size;
//  - SIGPIPE is ignored, so that a write to a closed connection fails (and ends the run)
//    instead of killing the process before it restores the terminal;
//  - SIGTSTP, SIGTTIN and SIGTTOU put the terminal back as it was found (restoreWith), then
//    stop the process as they ask; when it goes on (SIGCONT, or a stop the system refused),
//    takeContinued() says so once, and the host puts its own mode and screen back;
//  - every other signal whose default is to end the process (SIGQUIT, SIGUSR1, SIGALRM,
//    SIGSEGV, SIGABRT, the real-time signals...) puts the terminal back and then ends the
//    process by that very signal, so the exit status stays what the signal makes it.
// A stop or fatal signal that was ignored or caught by someone else when the watch began
// is left so. Each watched signal also makes wakeFd() readable, so a wait that polls it
// beside the input ends at once; a signal also interrupts a blocking write. The previous
// dispositions are put back when the watch goes. Only one watch may live at a time.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "host/os/file_descriptor.h"

namespace vantrel {

// What puts the caller's terminal back as it was found, in a form a signal handler can use:
// the mode to set on `modeFd`, and the bytes that undo what the run switched on, written
// to `outputFd` once, without waiting for a connection that takes nothing (a descriptor that
// blocks is made non-blocking for that one write).
struct TerminalRestore {
  int modeFd = -1;  // -1: no mode to put back
  termios mode{};
  int outputFd = -1;
  std::array<char, 64> leave{};
  std::size_t leaveLength = 0;
};

class SignalWatch {
 public:
  SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch();

  bool hangUpRequested() const;
  // True while a hang-up, a resize or a continue waits to be taken: a quick look for a poll.
  bool anythingPending() const;
  // True once after each change of size.
  bool takeResize();
  // True once after the process went on from a stop, or a stop signal that did not stop it.
  bool takeContinued();
  // True while the terminal is given back (restored for a stop) and not reclaimed since.
  bool terminalGivenBack() const;
  // The host has put its mode and screen back after a stop.
  void reclaimTerminal();
  // From now on a stop or fatal signal restores the terminal with `restore` (which must
  // outlive the watch, or be replaced first); nothing, with nullptr.
  void restoreWith(const TerminalRestore* restore);
  int wakeFd() const { return wakeRead_.get(); }
  // Empties the wake-up pipe after a wait saw it readable.
  void drainWake();

 private:
  struct Previous {
    int number;
    struct sigaction action;
  };
  FileDescriptor wakeRead_;
  FileDescriptor wakeWrite_;
  std::vector<Previous> previous_;
  std::unique_ptr<char[]> signalStack_;  // where a handler runs, even on a stack overflow
  stack_t previousStack_{};
  bool ownStack_ = false;  // signalStack_ is in use
};

}  // namespace vantrel
