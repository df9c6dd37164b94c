#include "host/terminal/end_of_run.h"

#include <signal.h>

#include <initializer_list>

namespace vantrel {
namespace {

// Every signal that may be held and is no fault of the process.
sigset_t heldSignals() {
  sigset_t held;
  sigfillset(&held);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&held, fault);
  }
  return held;
}

}  // namespace

void holdSignalsUntilExit() {
  const sigset_t held = heldSignals();
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

void ignoreHeldSignals() {
  const sigset_t held = heldSignals();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    // SIGKILL and SIGSTOP refuse; SIGCHLD ignored would change how children are reaped.
    if (sigismember(&held, number) == 1 && number != SIGCHLD) {
      ::sigaction(number, &ignore, nullptr);
    }
  }
  ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace vantrel
