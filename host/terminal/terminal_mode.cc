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
  if (saved_) ::tcsetattr(fd_, TCSAFLUSH, &*saved_);
}

}  // namespace vantrel
