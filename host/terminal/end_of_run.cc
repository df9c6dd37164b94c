/*
 * Sets four signals to be ignored for the whole process; the earlier settings are not saved.
 */
#include "host/terminal/end_of_run.h"

#include <signal.h>

#include <initializer_list>

namespace vantrel {

void ignoreHangUpsBeyondTheRun() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) ::sigaction(number, &ignore, nullptr);
}

}  // namespace vantrel
