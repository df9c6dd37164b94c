#include "host/terminal/signal_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace vantrel {
namespace {

volatile sig_atomic_t gHangUp = 0;
volatile sig_atomic_t gResize = 0;
volatile sig_atomic_t gWakeFd = -1;

extern "C" void onSignal(int number) {
  int savedErrno = errno;
  if (number == SIGWINCH) {
    gResize = 1;
  } else {
    gHangUp = 1;
  }
  if (gWakeFd >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(gWakeFd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

SignalWatch::SignalWatch() {
  assert(gWakeFd < 0 && "one SignalWatch at a time");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = FileDescriptor(ends[0]);
    wakeWrite_ = FileDescriptor(ends[1]);
  }
  gHangUp = 0;
  gResize = 0;
  gWakeFd = wakeWrite_.get();
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking write or wait returns EINTR, so a hang-up ends it.
    action.sa_flags = 0;
    action.sa_handler = kSignals[i] == SIGPIPE ? SIG_IGN : onSignal;
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
}

SignalWatch::~SignalWatch() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  gWakeFd = -1;
}

bool SignalWatch::hangUpRequested() const {
  return gHangUp != 0;
}

bool SignalWatch::takeResize() {
  if (gResize == 0) return false;
  gResize = 0;
  return true;
}

void SignalWatch::drainWake() {
  char bytes[64];
  while (::read(wakeRead_.get(), bytes, sizeof bytes) > 0) {
  }
}

}  // namespace vantrel
