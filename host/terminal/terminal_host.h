// The host for a real caller: at a local console where the operator tries a layout, on the
// standard input and output (a pseudo-terminal or a pipe) that a BBS on Linux hands a door,
// or on a socket that the BBS hands over or the door connects to (the caller's raw telnet
// session, or plain bytes where the BBS deals with telnet). The caller's bytes come and go
// through host/terminal/caller_connection.h, which folds every form of Enter into one 13,
// speaks telnet on a telnet socket and never blocks the process.
//
// The host is two parts and what joins them: the screen it sends (host/terminal/
// screen_sender.h: the caller's screen, plain pages, the pace of the polls, sending or
// holding back at a slow link) and the terminal session it borrows (host/terminal/
// terminal_session.h: the connection, raw mode, the signals, the foreground, and the one
// restore at the end). The host itself holds the keys read and not yet taken, the limits,
// and the waits, which watch the signals, the keys and the link at once. A key takes effect
// at once, whatever the link still carries.
//
// A caller without ANSI (TerminalSettings::plain) gets plain pages instead of the screen's
// bytes (host/terminal/plain_pages.h): the screen as text whenever the plug-in waits for a
// key.
//
// The caller has hung up, and the run ends as a hang-up (RunEnded{callerHungUp}), when the
// input ends, a read or write fails, output that waits to go makes no progress for a second
// (a caller's program that stopped reading: a dead peer, a frozen terminal), Ctrl-C (byte 3)
// arrives, SIGHUP, SIGTERM or SIGINT comes, no key came for the idle limit, the caller's
// time is up, the run is no longer in its terminal's foreground (the shell that started it
// went away, or it was continued in the background), or it was started without a standard
// output to show the screen on (TerminalSettings::callerGone; the hang-up comes at the
// first wait). After a hang-up nothing of the
// screen is sent any more. However the run ends, the last screen goes out (unless the caller
// hung up) and the session gives the terminal back as it was found.
//
// A terminal smaller than 80 x 25 shows the part of the screen that fits, from the top
// left; nothing meant for the rows or columns it lacks lands on its edges. Its size is read
// again whenever it changes, and the screen drawn again. The size is, first found first:
// what a terminal says (TIOCGWINSZ); what the telnet client says of its window when asked
// at the start (IAC DO NAWS; the first wait waits kWindowSizeWait at most for the answer,
// and a size that comes later, or changes, redraws); the screen length the board gives
// (TerminalSettings::screenRows), 80 columns wide; else 80 x 25.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/files/ini_file.h"
#include "host/host_services.h"
#include "host/screen/snapshot_recorder.h"
#include "host/terminal/screen_sender.h"
#include "host/terminal/terminal_session.h"

namespace vantrel {

struct TerminalSettings {
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  // What the descriptors are: a terminal or pipe, or a socket that a BBS hands over or the
  // door connects to, on which the door speaks telnet (the caller's raw telnet session) or
  // which carries plain bytes (the BBS deals with telnet itself and passes the rest on).
  enum class Link { terminalOrPipe, telnetSocket, plainSocket };
  Link link = Link::terminalOrPipe;
  bool plain = false;  // the caller's terminal does no ANSI: plain pages (plain_pages.h)
  // The caller is gone before the run starts (the run was started without a standard
  // output: nobody sees the screen): the run ends as a hang-up at its first wait.
  bool callerGone = false;
  // The caller's link's speed in bits per second as the board says (its drop file), which
  // paces what is sent (host/terminal/link_budget.h); nothing: not known.
  std::optional<std::int64_t> linkBitsPerSecond;
  // The caller's screen length as the board says (DOOR.SYS line 21), for a link that tells
  // no size of its own; nothing: not known.
  std::optional<int> screenRows;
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
  // How long the first wait waits at most for the telnet client's window size.
  static constexpr std::chrono::milliseconds kWindowSizeWait{250};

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
  // Hears the signals and the foreground (checkSignals), without touching the input.
  void checkCaller() override { checkSignals(); }
  void showScreenFile(std::string_view name, std::string_view text) override;
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override;
  void notifyHost(int code, std::string_view text) override;
  const HostValues& values() const override { return values_; }

  // Forgets what the caller's terminal shows (something else used it, say while the run was
  // stopped): the next output sets the terminal's modes again and redraws the whole screen.
  void redrawAll() { sender_.redrawAll(); }

 protected:
  void onReturnToHost() override;

 private:
  using Clock = std::chrono::steady_clock;

  bool onSocket() const { return settings_.link != TerminalSettings::Link::terminalOrPipe; }
  [[noreturn]] void hangUp() { session_.hangUp(); }
  // A poll that looks at the clock, the signals and the link, and may wait. Out of line, so
  // that the quick polls between visible changes cost only their sums.
  [[gnu::noinline]] std::uint8_t pollSlowly();
  // Hangs up when a signal asked for it, or when the run is no longer in its terminal's
  // foreground; takes a new terminal size; puts the run's screen back after a stop. `now`
  // saves a poll reading the clock twice.
  void checkSignals(std::optional<Clock::time_point> now = std::nullopt);
  void readScreenSize();
  // Before the first output on a telnet socket: waits, a short moment at most, for the size
  // the client was asked for.
  void awaitWindowSize();
  // Waits until `deadline` (forever when nothing) or a signal, for a key too when `forKey`,
  // writing bytes that wait to go as the link takes them and, when `newest`, the newest
  // difference after them. Returns early when a key is there.
  void waitUntil(std::optional<Clock::time_point> deadline, bool forKey, bool newest);
  // Reads the keys that came. Hangs up at the end of the input, a read error or Ctrl-C.
  void readKeys();
  // Hangs up when the idle limit or the time limit is reached.
  void checkLimits(Clock::time_point now);
  // When the next limit is reached; nothing when there is none.
  std::optional<Clock::time_point> nextLimit() const;
  bool hasKey() const { return nextKey_ < keys_.size(); }
  std::uint8_t takeKey();

  HostValues values_;
  TerminalSettings settings_;
  TerminalSession session_;  // the terminal and the link, given back when it goes
  ScreenSender sender_;      // sends through the session's connection
  IniFiles iniFiles_;        // each INI file read once a run
  std::string keys_;         // read but not yet taken, the oldest first
  std::size_t nextKey_ = 0;
  Clock::time_point lastKey_;  // when the last key was taken, or the run started
  Clock::time_point started_;
  bool awaitingSize_ = false;  // the client was asked its size; no wait came yet
  Clock::time_point sizeAsked_;
};

}  // namespace vantrel
