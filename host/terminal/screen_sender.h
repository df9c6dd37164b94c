// The screen the terminal host sends its caller: every host operation draws into the
// caller's screen (host/screen/caller_screen.h; a screen file is played into it), and at each
// point where output must reach the caller (before a wait, a pause, a key poll that waits)
// only the difference from what the terminal is known to show goes out, as cheap as ANSI
// allows, in one write where the link takes it. The caller's terminal receives nothing but
// those bytes; a caller without ANSI gets plain pages made from them instead (host/terminal/
// plain_pages.h), whenever the plug-in waits for a key.
//
// A slow link: when the output cannot take the difference at once, the rest is written as
// the link takes it while the plug-in goes on drawing; at a poll, nothing new is sent while
// the link still holds bytes it has not carried (where the system says so: sockets, serial
// lines, pipes; and, when the board gives the link's speed, for as long as that speed takes
// to carry what was written: host/terminal/link_budget.h), so pulse steps that the link
// cannot carry are skipped and never queued, and the newest screen goes out when it is
// ready again.
//
// Pacing: each pollKey stands for a slice of time (host/terminal/poll_pacer.h); a change
// drawn between polls is shown when its slice is due, and the host sleeps until then or
// until a key comes, so a pulsing prompt costs one wake-up per colour step and per key.
//
// A write that fails, or output that waits to go and makes no progress for a second (a
// caller's program that stopped reading), hangs the session up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "host/screen/caller_screen.h"
#include "host/screen/snapshot_recorder.h"
#include "host/terminal/link_budget.h"
#include "host/terminal/plain_pages.h"
#include "host/terminal/poll_pacer.h"
#include "host/terminal/terminal_session.h"

namespace vantrel {

class ScreenSender {
 public:
  using Clock = std::chrono::steady_clock;
  // Waits until a time for a key; true when a key is there.
  using WaitForKey = std::function<bool(Clock::time_point)>;

  // Sends through `session`'s connection, which must outlive the sender; `plain` for a
  // caller without ANSI; `snapshots` (when given) is shown every byte sent.
  ScreenSender(TerminalSession& session, Charset charset, bool plain,
               std::chrono::microseconds perPoll, SnapshotRecorder* snapshots);

  // The host operations.
  void printText(std::string_view text);
  void putChar(std::uint8_t ch) { screen_.putChar(ch); }
  void gotoXY(std::int16_t column, std::int16_t row) { screen_.gotoXY(column, row); }
  void setColor(std::uint8_t attribute) { screen_.setColor(attribute); }
  void clearToEol() { screen_.clearToEol(); }
  void drawScreenFile(std::string_view bytes) { screen_.drawScreenFile(bytes); }

  // The caller's link carries `bitsPerSecond` as the board says (nothing: not known).
  void setLinkSpeed(std::optional<std::int64_t> bitsPerSecond) {
    budget_ = LinkBudget(bitsPerSecond);
  }
  // When the link's speed lets it have carried what was written (host/terminal/
  // link_budget.h); in the past when no speed is known.
  Clock::time_point linkFreeAt() const { return budget_.freeAt(); }

  // The caller's terminal shows `size` (columns, rows; nothing: 80 x 25).
  void setSize(std::optional<std::pair<int, int>> size);
  // Forgets what the caller's terminal shows: the next output sets the terminal's modes
  // again and redraws the whole screen.
  void redrawAll() { screen_.forget(); }
  // After a stop: what was held back is forgotten, and the whole screen goes out afresh.
  void redrawAfterStop();

  // A poll between visible changes that may cost only its sums (no clock, no system call):
  // true when it did. The clock, the signals and the terminal are looked at every few
  // polls, which take microseconds of the clock's time when nothing is drawn.
  bool quickPoll() {
    if (quickPolls_ == 0 || holding_ || screen_.ahead()) return false;
    --quickPolls_;
    pacer_.pollAgain();
    return true;
  }
  // Any other poll, at `now`, with `keyWaiting` when a key is there already: shows what was
  // drawn since the poll before when its slice is due (waiting with `waitForKey` until
  // then), unless the link is busy; waits out a schedule that ran ahead of the clock.
  void poll(Clock::time_point now, bool keyWaiting, const WaitForKey& waitForKey);
  // The polls stopped (a wait, a pause, a key): the next one starts the pace afresh.
  void restartPace();

  // Whether the canvas holds something the terminal does not show yet.
  bool ahead() const { return screen_.ahead(); }
  // Encodes the difference between the canvas and the terminal, when no bytes wait to go.
  void encodeNewest();
  // Writes what the link takes now.
  void writeWhatFits();
  // The newest difference, written as far as the link takes it.
  void sendNewest() {
    encodeNewest();
    writeWhatFits();
  }
  // With plain pages: the page, when its text changed since the last.
  void sendPlainPage();
  // At the end of a run: what was drawn last, after what still waits to go (not written
  // yet: the session's restore writes it with its own bytes).
  void sendLast();

 private:
  // Whether bytes sent before are still on their way: not all written, (where the system
  // tells) not yet taken off the link, or not yet carried at the link's speed.
  bool linkBusy() const;
  // At a poll: the newest difference, unless the link still holds bytes sent before; then
  // the polls hold it back until the link has carried them.
  void sendOrHold();

  TerminalSession& session_;
  CallerScreen screen_;
  std::optional<PlainPages> plain_;  // where the screen's bytes go for a plain terminal
  SnapshotRecorder* snapshots_;
  PollPacer pacer_;
  LinkBudget budget_;               // when the link has carried what was written
  bool holding_ = false;            // polls hold the newest back until the link is free
  Clock::time_point lastLinkLook_;  // when a holding poll last looked at the link
  int quickPolls_ = 0;              // polls that may still skip the clock
};

}  // namespace vantrel
