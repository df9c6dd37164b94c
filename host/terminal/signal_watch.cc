#include "host/terminal/signal_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>

#include "host/os/last_write.h"
#include "host/os/link_io.h"
#include "host/terminal/terminal_mode.h"

namespace vantrel {
namespace {

volatile sig_atomic_t gHangUp = 0;
volatile sig_atomic_t gResize = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gGivenBack = 0;
volatile sig_atomic_t gWakeFd = -1;
std::atomic<const TerminalRestore*> gRestore{nullptr};
static_assert(std::atomic<const TerminalRestore*>::is_always_lock_free);

constexpr std::size_t kSignalStackSize = 64 * 1024;

// The signals whose default ends the process and that a run cannot take as a hang-up.
constexpr int kFatalSignals[] = {SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                 SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                                 SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The handlers call write() themselves, which is safe in a signal handler; host/os's
// results carry messages, which take memory to make.
void wake() {
  if (gWakeFd >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(gWakeFd, &byte, 1);
  }
}

// Puts the terminal back, unless it already is. Only calls that are safe in a signal
// handler; the handlers block every other signal, SIGTTOU included, so a run that lost
// the terminal's foreground is not stopped by its own restore.
void restoreTerminal() {
  const TerminalRestore* restore = gRestore.load();
  if (restore == nullptr || gGivenBack != 0) return;
  if (restore->outputFd >= 0 && restore->leaveLength > 0) {
    const int flags = ::fcntl(restore->outputFd, F_GETFL);
    const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (blocking) ::fcntl(restore->outputFd, F_SETFL, flags | O_NONBLOCK);
    [[maybe_unused]] ssize_t ignored =
        ::write(restore->outputFd, restore->leave.data(), restore->leaveLength);
    if (blocking) ::fcntl(restore->outputFd, F_SETFL, flags);
  }
  if (restore->modeFd >= 0) giveModeBack(restore->modeFd, restore->mode);
}

// Raises `number` with its default action, let through; what blocks it is returned.
sigset_t raiseByDefault(int number) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(number, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
  return only;
}

// Takes `number` with its default action now: let through, raised, and back as it was.
void raiseWithDefault(int number, const struct sigaction& handler) {
  const sigset_t only = raiseByDefault(number);
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(number, &handler, nullptr);
}

extern "C" void onSignal(int number) {
  const int savedErrno = errno;
  if (number == SIGWINCH) {
    gResize = 1;
  } else if (number == SIGCONT) {
    gContinued = 1;
  } else {
    gHangUp = 1;
  }
  wake();
  errno = savedErrno;
}

extern "C" void onStop(int number, siginfo_t*, void*);

struct sigaction handlerAction(int number) {
  struct sigaction action {};
  sigfillset(&action.sa_mask);
  // No SA_RESTART: a blocking write or wait returns EINTR, so a hang-up ends it.
  action.sa_flags = SA_ONSTACK;
  if (number == SIGPIPE) {
    action.sa_handler = SIG_IGN;
  } else if (number == SIGTSTP || number == SIGTTIN || number == SIGTTOU) {
    action.sa_flags |= SA_SIGINFO;
    action.sa_sigaction = onStop;
  } else {
    sigemptyset(&action.sa_mask);
    action.sa_handler = onSignal;
  }
  return action;
}

extern "C" void onStop(int number, siginfo_t*, void*) {
  const int savedErrno = errno;
  restoreTerminal();
  gGivenBack = 1;
  raiseWithDefault(number, handlerAction(number));
  // Here the process goes on: after SIGCONT, or at once where the system refuses to stop
  // it (a process group that no shell could continue).
  gContinued = 1;
  wake();
  errno = savedErrno;
}

extern "C" void onFatal(int number) {
  restoreTerminal();
  writeLastWrite();
  raiseByDefault(number);
  ::_exit(128 + number);  // not reached: the signal ends the process
}

bool isDefault(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

}  // namespace

SignalWatch::SignalWatch() : signalStack_(new char[kSignalStackSize]) {
  assert(gWakeFd < 0 && "one SignalWatch at a time");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = FileDescriptor(ends[0]);
    wakeWrite_ = FileDescriptor(ends[1]);
  }
  gHangUp = 0;
  gResize = 0;
  gContinued = 0;
  gGivenBack = 0;
  gWakeFd = wakeWrite_.get();
  // A stack of someone else's (a sanitizer's, made for its own handlers) is kept.
  if (::sigaltstack(nullptr, &previousStack_) == 0 && (previousStack_.ss_flags & SS_DISABLE)) {
    stack_t stack{};
    stack.ss_sp = signalStack_.get();
    stack.ss_size = kSignalStackSize;
    ownStack_ = ::sigaltstack(&stack, nullptr) == 0;
  }

  auto watch = [&](int number, const struct sigaction& action, bool overDefaultOnly) {
    struct sigaction found {};
    ::sigaction(number, nullptr, &found);
    if (overDefaultOnly && !isDefault(found)) return;
    ::sigaction(number, &action, nullptr);
    previous_.push_back({number, found});
  };
  for (int number : {SIGHUP, SIGTERM, SIGINT, SIGWINCH, SIGCONT, SIGPIPE}) {
    watch(number, handlerAction(number), false);
  }
  for (int number : kStopSignals) watch(number, handlerAction(number), true);
  struct sigaction fatal {};
  sigfillset(&fatal.sa_mask);
  fatal.sa_flags = SA_ONSTACK;
  fatal.sa_handler = onFatal;
  for (int number : kFatalSignals) watch(number, fatal, true);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) watch(number, fatal, true);
}

SignalWatch::~SignalWatch() {
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
    ::sigaction(it->number, &it->action, nullptr);
  }
  gRestore.store(nullptr);
  if (ownStack_) ::sigaltstack(&previousStack_, nullptr);
  gWakeFd = -1;
}

bool SignalWatch::hangUpRequested() const {
  return gHangUp != 0;
}

bool SignalWatch::anythingPending() const {
  return gHangUp != 0 || gResize != 0 || gContinued != 0;
}

bool SignalWatch::takeResize() {
  if (gResize == 0) return false;
  gResize = 0;
  return true;
}

bool SignalWatch::takeContinued() {
  if (gContinued == 0) return false;
  gContinued = 0;
  return true;
}

bool SignalWatch::terminalGivenBack() const {
  return gGivenBack != 0;
}

void SignalWatch::reclaimTerminal() {
  gGivenBack = 0;
}

void SignalWatch::restoreWith(const TerminalRestore* restore) {
  gRestore.store(restore);
}

void SignalWatch::drainWake() {
  char bytes[64];
  for (;;) {
    const OsResult<Transfer> got = readNow(wakeRead_.get(), bytes);
    if (!got || got->bytes == 0) return;
  }
}

}  // namespace vantrel
