// A terminal in raw mode for as long as the guard lives: no echo, no line editing, every
// byte a key as it is typed (Enter 13, Ctrl-C 3, Ctrl-Z 26, no signals from keys), no flow
// control. The output settings are left alone.
#pragma once

#include <termios.h>

#include <optional>

namespace vantrel {

class RawTerminalMode {
 public:
  // Puts `fd` into raw mode when it is a terminal; leaves anything else (a pipe, a socket)
  // as it is.
  explicit RawTerminalMode(int fd);
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;
  // Restores the mode exactly as it was found; keys typed but not read are discarded, so
  // they do not reach the shell.
  ~RawTerminalMode();

  bool active() const { return saved_.has_value(); }

 private:
  int fd_;
  std::optional<termios> saved_;  // the mode as found, when it was changed
};

}  // namespace vantrel
