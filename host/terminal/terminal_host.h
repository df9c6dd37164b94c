// The host for a real caller at a real terminal: a local console where the operator tries a
// layout, or the standard input and output that a BBS on Linux hands a door program (a
// socket or a pipe to the caller's telnet or SSH session).
//
// Output is ANSI (host/ansi_encoder.h), gathered and written before every wait (key poll,
// key wait, pause) in one write where the system allows. Input is raw bytes, each a key;
// on a terminal, raw mode is on for the whole run. pollKey is paced by host/poll_pacer.h.
//
// The caller has hung up, and the run ends as a hang-up (RunEnded{callerHungUp}), when the
// input ends, a write fails, Ctrl-C (byte 3) arrives, SIGHUP, SIGTERM or SIGINT comes, no
// key came for the idle limit, or the run is no longer in its terminal's foreground (the
// shell that started it went away, or it was continued in the background). Stopped
// (SIGTSTP), the run gives the terminal back as it was found; continued, it puts its mode
// and screen back (host/terminal/signal_watch.h). However the run ends, the destructor leaves the
// terminal as it was found: its mode, the cursor shown, colours reset, automatic wrap on, and, on a
// terminal, the screen that was there before the run (the run uses the alternate screen).
//
// A terminal smaller than 80 x 25 shows the part of the screen that fits, from the top
// left; nothing meant for the rows or columns it lacks lands on its edges. Its size is read
// again whenever it changes.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/files/ini_file.h"
#include "host/host_services.h"
#include "host/screen/ansi_encoder.h"
#include "host/screen/snapshot_recorder.h"
#include "host/terminal/poll_pacer.h"
#include "host/terminal/signal_watch.h"
#include "host/terminal/terminal_mode.h"

namespace vantrel {

struct TerminalSettings {
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  Charset charset = Charset::utf8;
  std::chrono::microseconds perPoll{150};        // the time one pollKey stands for
  std::filesystem::path screenDirectory;         // where NAME.ANS and NAME.ASC are found
  std::optional<std::filesystem::path> hostLog;  // where announcements are appended
  std::chrono::seconds idleLimit{0};             // 0: wait for keys without limit
  SnapshotRecorder* snapshots = nullptr;         // shown every byte sent, and each wait
};

class TerminalHost final : public HostServices {
 public:
  TerminalHost(HostValues values, TerminalSettings settings);
  ~TerminalHost() override;

  void printText(std::string_view text) override;
  void putChar(std::uint8_t ch) override;
  void gotoXY(std::int16_t column, std::int16_t row) override;
  void setColor(std::uint8_t attribute) override;
  void clearToEol() override;
  std::uint8_t pollKey() override;
  std::uint8_t waitKey() override;
  void delayMs(std::uint32_t ms) override;
  void showScreenFile(std::string_view name, std::string_view text) override;
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override;
  void notifyHost(int code, std::string_view text) override;
  const HostValues& values() const override { return values_; }

 protected:
  void onReturnToHost() override;

 private:
  using Clock = std::chrono::steady_clock;

  [[noreturn]] void hangUp();
  // Hangs up when a signal asked for it, or when the run is no longer in its terminal's
  // foreground; takes a new terminal size; puts the run's mode and screen back after a stop.
  void checkSignals();
  void resumeAfterStop();
  void readScreenSize();
  // Writes what the encoder has; hangs up when the write fails.
  void flush();
  // Waits up to `timeout` (forever when nothing) for input or a signal and reads the keys
  // that came. Hangs up at the end of the input, a read error or Ctrl-C.
  void readInput(std::optional<Clock::duration> timeout);
  void checkIdleLimit(Clock::time_point now);
  std::uint8_t takeKey();

  HostValues values_;
  TerminalSettings settings_;
  TerminalRestore restore_;  // what a stop or fatal signal puts back; outlives the watch
  SignalWatch signals_;
  RawTerminalMode mode_;
  bool outputIsTerminal_;
  AnsiEncoder encoder_;
  PollPacer pacer_;
  IniFiles iniFiles_;  // each INI file read once a run
  std::string keys_;   // read but not yet taken, the oldest first
  std::size_t nextKey_ = 0;
  Clock::time_point lastKey_;  // when the last key was taken, or the run started
  Clock::time_point lastInputCheck_;
  int terminalFd_ = -1;  // the run's terminal, whose foreground it must hold; -1: none
  Clock::time_point lastForegroundCheck_;
};

}  // namespace vantrel
