// The signals a run at a terminal listens to, for as long as the watch lives:
//  - SIGHUP (the terminal or connection went away), SIGTERM and SIGINT end the run as a
//    hang-up;
//  - SIGWINCH says the terminal changed its size;
//  - SIGPIPE is ignored, so that a write to a closed connection fails (and ends the run)
//    instead of killing the process before it restores the terminal.
// Each watched signal also makes wakeFd() readable, so a wait that polls it beside the input
// ends at once; a signal also interrupts a blocking write. The previous dispositions are put
// back when the watch goes. Only one watch may live at a time.
#pragma once

#include <signal.h>

#include <array>

#include "host/os/file_descriptor.h"

namespace vantrel {

class SignalWatch {
 public:
  SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch();

  bool hangUpRequested() const;
  // True once after each change of size.
  bool takeResize();
  int wakeFd() const { return wakeRead_.get(); }
  // Empties the wake-up pipe after a wait saw it readable.
  void drainWake();

 private:
  static constexpr std::array<int, 5> kSignals = {SIGHUP, SIGTERM, SIGINT, SIGWINCH, SIGPIPE};
  FileDescriptor wakeRead_;
  FileDescriptor wakeWrite_;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace vantrel
