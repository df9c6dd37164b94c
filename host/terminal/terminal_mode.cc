#include "host/terminal/terminal_mode.h"

#include <unistd.h>

namespace vantrel {

RawTerminalMode::RawTerminalMode(int fd) : fd_(fd) {
  termios found{};
  if (!::isatty(fd) || ::tcgetattr(fd, &found) != 0) return;
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) == 0) saved_ = found;
}

RawTerminalMode::~RawTerminalMode() {
  if (!saved_) return;
  // Not TCSAFLUSH, which waits until the output has gone out: on a terminal that stopped
  // reading it would wait for ever. The output settings were never changed, so what is
  // still queued goes out the same either way.
  ::tcflush(fd_, TCIFLUSH);
  ::tcsetattr(fd_, TCSANOW, &*saved_);
}

}  // namespace vantrel
