#include "host/terminal/end_of_run.h"

#include <signal.h>

#include <initializer_list>

namespace vantrel {

void holdSignalsUntilExit() {
  sigset_t held;
  sigfillset(&held);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&held, fault);
  }
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

}  // namespace vantrel
