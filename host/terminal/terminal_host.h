// The host for a real caller: at a local console where the operator tries a layout, on the
// standard input and output (a pseudo-terminal or a pipe) that a BBS on Linux hands a door,
// or on a socket that the BBS hands over or the door connects to (the caller's raw telnet
// session, or plain bytes where the BBS deals with telnet). The caller's bytes come and go
// through host/terminal/caller_connection.h, which folds every form of Enter into one 13,
// speaks telnet on a telnet socket and never blocks the process.
//
// Output: every host operation draws into a model of the caller's screen (host/screen/
// screen_grid.h; a screen file is played into it, host/screen/screen_file_drawing.h), and at
// each point where output must reach the caller (before a wait, a pause, a key poll that
// waits) only the difference from what the terminal is known to show goes out, as cheap as
// ANSI allows (host/screen/screen_update.h), in one write where the link takes it. The
// caller's terminal receives nothing but those bytes.
//
// A slow link: when the output cannot take the difference at once, the rest is written as
// the link takes it while the plug-in goes on drawing into the model; at a poll, nothing new
// is sent while the link still holds bytes it has not carried (where the system says so:
// sockets, serial lines, pipes; and, when the board gives the link's speed, for as long as
// that speed takes to carry what was written: host/terminal/link_budget.h), so pulse steps
// that the link cannot carry are skipped and never queued, and the newest screen goes out
// when it is ready again. A key takes effect at once all the same.
//
// Waiting: each pollKey stands for a slice of time (host/terminal/poll_pacer.h); a change
// drawn between polls is shown when its slice is due, and the host sleeps until then or
// until a key comes, so a pulsing prompt costs one wake-up per colour step and per key.
// On a terminal, raw mode is on for the whole run; on a socket nothing of a terminal's (its mode,
// its size, the alternate screen, its foreground) is touched.
//
// A caller without ANSI (TerminalSettings::plain) gets plain pages instead of those bytes
// (host/terminal/plain_pages.h): the screen as text whenever the plug-in waits for a key.
//
// The caller has hung up, and the run ends as a hang-up (RunEnded{callerHungUp}), when the
// input ends, a read or write fails, output that waits to go makes no progress for a second
// (a caller's program that stopped reading: a dead peer, a frozen terminal), Ctrl-C (byte 3)
// arrives, SIGHUP, SIGTERM or SIGINT comes, no key came for the idle limit, the caller's
// time is up, the run is no longer in its terminal's foreground (the shell that started it
// went away, or it was continued in the background), or it was started without a standard
// output to show the screen on (TerminalSettings::callerGone; the hang-up comes at the
// first wait). After a hang-up nothing of the
// screen is sent any more. Stopped (SIGTSTP), the run gives the terminal back as it was
// found; continued, it puts its mode and screen back (host/terminal/signal_watch.h). However
// the run ends, the destructor leaves a terminal as it was found: its mode, the cursor
// shown, colours reset, automatic wrap on, and the screen that was there before the run
// (the run uses the alternate screen); those closing bytes get a short time to go out, and
// none go to a socket after a hang-up.
//
// A terminal smaller than 80 x 25 shows the part of the screen that fits, from the top
// left; nothing meant for the rows or columns it lacks lands on its edges. Its size is read
// again whenever it changes, and the screen drawn again. The size is, first found first:
// what a terminal says (TIOCGWINSZ); what the telnet client says of its window when asked
// at the start (IAC DO NAWS; the first page waits kWindowSizeWait at most for the answer,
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
#include "host/screen/screen_grid.h"
#include "host/screen/screen_update.h"
#include "host/screen/snapshot_recorder.h"
#include "host/terminal/caller_connection.h"
#include "host/terminal/link_budget.h"
#include "host/terminal/plain_pages.h"
#include "host/terminal/poll_pacer.h"
#include "host/terminal/signal_watch.h"
#include "host/terminal/terminal_mode.h"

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
  // The caller's screen length as the board says (DOOR.SYS line 21), for a link that tells
  // no size of its own; nothing: not known.
  std::optional<int> screenRows;
  // The caller is gone before the run starts (the run was started without a standard
  // output: nobody sees the screen): the run ends as a hang-up at its first wait.
  bool callerGone = false;
  Charset charset = Charset::utf8;
  // The caller's link's speed in bits per second as the board says (its drop file), which
  // paces what is sent (host/terminal/link_budget.h); nothing: not known.
  std::optional<std::int64_t> linkBitsPerSecond;
  std::chrono::microseconds perPoll{150};        // the time one pollKey stands for
  std::filesystem::path screenDirectory;         // where NAME.ANS and NAME.ASC are found
  std::optional<std::filesystem::path> hostLog;  // where announcements are appended
  std::chrono::seconds idleLimit{0};             // 0: wait for keys without limit
  std::chrono::seconds timeLimit{0};             // the caller's time from the start; 0: none
  SnapshotRecorder* snapshots = nullptr;         // shown every byte sent, and each wait
};

class TerminalHost final : public HostServices {
 public:
  // How long the first page waits at most for the telnet client's window size.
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
  void redrawAll();

 protected:
  void onReturnToHost() override;

 private:
  using Clock = std::chrono::steady_clock;

  bool onSocket() const { return settings_.link != TerminalSettings::Link::terminalOrPipe; }
  [[noreturn]] void hangUp();
  // Hangs up when a signal asked for it, or when the run is no longer in its terminal's
  // foreground; takes a new terminal size; puts the run's mode and screen back after a stop.
  // `now` saves a poll reading the clock twice.
  void checkSignals(std::optional<Clock::time_point> now = std::nullopt);
  void resumeAfterStop();
  void readScreenSize();
  // Before the first output on a telnet socket: waits, a short moment at most, for the size
  // the client was asked for.
  void awaitWindowSize();
  // Whether the model holds something the terminal does not show yet.
  bool modelAhead() const;
  // Whether bytes sent before are still on their way: not all written, or (where the system
  // tells) not yet taken off the link.
  bool linkBusy() const;
  // Encodes the difference between the model and the terminal, when no bytes wait to go.
  void encodeNewest();
  // Writes what the link takes now; hangs up when a write fails.
  void writeWhatFits();
  // The newest difference, written as far as the link takes it.
  void sendNewest() {
    encodeNewest();
    writeWhatFits();
  }
  // At a poll: the newest difference, unless the link still holds bytes sent before; then
  // the polls hold it back until the link has carried them.
  void sendOrHold();
  // Waits until `deadline` (forever when nothing) or a signal, for a key too when `forKey`,
  // writing bytes that wait to go as the link takes them and, when `newest`, the newest
  // difference after them. Returns early when a key is there.
  void waitUntil(std::optional<Clock::time_point> deadline, bool forKey, bool newest);
  // Reads the keys that came. Hangs up at the end of the input, a read error or Ctrl-C.
  void readKeys();
  // With plain pages: the page, when its text changed since the last.
  void sendPlainPage();
  // Hangs up when the idle limit or the time limit is reached.
  void checkLimits(Clock::time_point now);
  // When the next limit is reached; nothing when there is none.
  std::optional<Clock::time_point> nextLimit() const;
  // The polls stopped (a wait, a pause, a key): the next one starts the pace afresh.
  void restartPace();
  bool hasKey() const { return nextKey_ < keys_.size(); }
  std::uint8_t takeKey();

  HostValues values_;
  TerminalSettings settings_;
  TerminalRestore restore_;  // what a stop or fatal signal puts back; outlives the watch
  SignalWatch signals_;
  CallerConnection connection_;          // holds what is encoded and not yet written
  LinkBudget budget_;                    // when the link has carried what was written
  std::optional<RawTerminalMode> mode_;  // on a terminal only; never on a socket
  bool outputIsTerminal_;
  std::optional<PlainPages> plain_;  // where the screen's bytes go for a plain terminal
  Canvas canvas_;                    // what the plug-in has drawn
  TerminalView view_;                // what the caller's terminal shows
  bool modesToSend_ = true;          // the terminal's modes go out with the next bytes
  bool awaitingSize_ = false;        // the client was asked its size; no output went yet
  Clock::time_point sizeAsked_;
  bool holding_ = false;            // polls hold the newest back until the link is free
  Clock::time_point lastLinkLook_;  // when a holding poll last looked at the link
  int quickPolls_ = 0;              // polls that may still skip the clock
  PollPacer pacer_;
  IniFiles iniFiles_;  // each INI file read once a run
  std::string keys_;   // read but not yet taken, the oldest first
  std::size_t nextKey_ = 0;
  Clock::time_point lastKey_;  // when the last key was taken, or the run started
  Clock::time_point started_;
  bool hungUp_ = false;
  int terminalFd_ = -1;  // the run's terminal, whose foreground it must hold; -1: none
  Clock::time_point lastForegroundCheck_;
};

}  // namespace vantrel
