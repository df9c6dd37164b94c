// The host for a real caller: at a local console where the operator tries a layout, on the
// standard input and output (a pseudo-terminal or a pipe) that a BBS on Linux hands a door,
// or on a raw telnet socket that the BBS hands over or the door connects to. The caller's
// bytes come and go through host/terminal/caller_connection.h, which folds every form of
// Enter into one 13 and speaks telnet on a socket.
//
// Output is ANSI (host/ansi_encoder.h), gathered and written before every wait (key poll,
// key wait, pause) in one write where the system allows. On a terminal, raw mode is on for
// the whole run; on a telnet socket nothing of a terminal's is touched. pollKey is paced by
// host/poll_pacer.h.
//
// The caller has hung up, and the run ends as a hang-up (RunEnded{callerHungUp}), when the
// input ends, a read or write fails, the output takes no byte for a second (a caller that
// stopped reading), Ctrl-C (byte 3) arrives, SIGHUP, SIGTERM or SIGINT comes, no key came
// for the idle limit, or the caller's time is up. After a hang-up nothing of the run's
// screen is sent any more. However the run ends, the destructor leaves a terminal as it was
// found: its mode, the cursor shown, colours reset, automatic wrap on, and the screen that
// was there before the run (the run uses the alternate screen); those closing bytes get a
// short time to go out, and none after a hang-up on a telnet socket, which has no terminal
// to restore.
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
#include "host/terminal/caller_connection.h"
#include "host/terminal/plain_pages.h"
#include "host/terminal/poll_pacer.h"
#include "host/terminal/signal_watch.h"
#include "host/terminal/terminal_mode.h"

namespace vantrel {

struct TerminalSettings {
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  bool telnet = false;  // the descriptors are a raw telnet socket, not a terminal or pipe
  bool plain = false;   // the caller's terminal does no ANSI: plain pages (plain_pages.h)
  Charset charset = Charset::utf8;
  std::chrono::microseconds perPoll{150};        // the time one pollKey stands for
  std::filesystem::path screenDirectory;         // where NAME.ANS and NAME.ASC are found
  std::optional<std::filesystem::path> hostLog;  // where announcements are appended
  std::chrono::seconds idleLimit{0};             // 0: wait for keys without limit
  std::chrono::seconds timeLimit{0};             // the caller's time from the start; 0: none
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
  // Hangs up when a signal asked for it; takes a new terminal size.
  void checkSignals();
  void readScreenSize();
  // Writes what the encoder has (with plain pages: the page, when the caller is waited
  // for); hangs up when the write fails.
  void flush(bool callerWaited);
  // Waits up to `timeout` (forever when nothing) for input or a signal and reads the keys
  // that came. Hangs up at the end of the input, a read error or Ctrl-C.
  void readInput(std::optional<Clock::duration> timeout);
  // Hangs up when the idle limit or the time limit is reached.
  void checkLimits(Clock::time_point now);
  // When the next limit is reached; nothing when there is none.
  std::optional<Clock::time_point> nextLimit() const;
  std::uint8_t takeKey();

  HostValues values_;
  TerminalSettings settings_;
  SignalWatch signals_;
  CallerConnection connection_;
  std::optional<RawTerminalMode> mode_;  // on a terminal only; never on a telnet socket
  bool outputIsTerminal_;
  AnsiEncoder encoder_;
  std::optional<PlainPages> plain_;  // where the encoder's bytes go for a plain terminal
  PollPacer pacer_;
  IniFiles iniFiles_;  // each INI file read once a run
  std::string keys_;   // read but not yet taken, the oldest first
  std::size_t nextKey_ = 0;
  Clock::time_point lastKey_;  // when the last key was taken, or the run started
  Clock::time_point lastInputCheck_;
  Clock::time_point started_;
  bool hungUp_ = false;
};

}  // namespace vantrel
