#include "host/terminal/screen_sender.h"

#include <string>

namespace vantrel {
namespace {

// While polls draw nothing new, the schedule may run this far ahead of the clock before the
// host waits it out: a prompt that never changes wakes the host once a second.
constexpr std::chrono::seconds kIdleLead{1};
// How many polls in a row may skip the clock while nothing changes.
constexpr int kQuickPolls = 32;
// While the link is busy, polls wait only once the schedule leads by this much, so that the
// host looks at the link a few hundred times a second at the most.
constexpr std::chrono::milliseconds kBusyLead{4};

}  // namespace

ScreenSender::ScreenSender(TerminalSession& session, Charset charset, bool plain,
                           std::chrono::microseconds perPoll, SnapshotRecorder* snapshots)
    : session_(session), screen_(charset), snapshots_(snapshots), pacer_(perPoll) {
  if (plain) plain_.emplace(charset);
}

void ScreenSender::printText(std::string_view text) {
  screen_.printText(text);
  if (screen_.takeCleared() && snapshots_) snapshots_->screenCleared();
}

void ScreenSender::setSize(std::optional<std::pair<int, int>> size) {
  if (size) {
    screen_.setSize(size->first, size->second);
  } else {
    screen_.setSize(ScreenGrid::kColumns, ScreenGrid::kRows);
  }
}

void ScreenSender::redrawAfterStop() {
  holding_ = false;
  redrawAll();
  sendNewest();
}

void ScreenSender::poll(Clock::time_point now, bool keyWaiting, const WaitForKey& waitForKey) {
  quickPolls_ = kQuickPolls;
  // What was drawn since the poll before shows when this poll's slice starts.
  const Clock::time_point due = pacer_.poll(now);
  if (keyWaiting) return;
  bool key = false;
  if (holding_) {
    // The link has not carried what went before: look again now and then.
    if (pacer_.end(now) - now >= kBusyLead) {
      key = waitForKey(pacer_.end(now));
      holding_ = linkBusy();
      lastLinkLook_ = now;
    } else if (now - lastLinkLook_ >= kBusyLead) {
      // Polls that take longer than the time they stand for never lead the schedule: the
      // link is looked at all the same, or what waits would never go out.
      writeWhatFits();
      holding_ = linkBusy();
      lastLinkLook_ = now;
    }
    if (!holding_ && !key) sendOrHold();
  } else if (screen_.ahead()) {
    if (due > now) key = waitForKey(due);
    // A key that came meanwhile takes effect at once; what it makes the plug-in draw goes
    // out with this.
    if (!key || snapshots_) sendOrHold();
  } else if (pacer_.end(now) - now >= kIdleLead) {
    waitForKey(pacer_.end(now));
  }
}

void ScreenSender::restartPace() {
  pacer_.restart();
  quickPolls_ = 0;
}

bool ScreenSender::linkBusy() const {
  const CallerConnection& connection = session_.connection();
  return connection.pendingBytes() > 0 || budget_.busy(Clock::now()) || connection.onTheLink() > 0;
}

void ScreenSender::sendOrHold() {
  holding_ = linkBusy();
  if (holding_) return;
  sendNewest();
  holding_ = session_.connection().pendingBytes() > 0;
}

void ScreenSender::encodeNewest() {
  if (session_.connection().pendingBytes() > 0 || !screen_.ahead()) return;
  std::string bytes;
  screen_.update(bytes);
  if (snapshots_) snapshots_->sent(bytes);
  if (plain_) {
    plain_->drawn(bytes);  // the caller gets pages, at the waits
  } else {
    session_.connection().send(bytes);
  }
}

void ScreenSender::writeWhatFits() {
  CallerConnection& connection = session_.connection();
  const std::size_t waiting = connection.pendingBytes();
  if (connection.writeSome() == CallerConnection::WriteResult::gone) session_.hangUp();
  const Clock::time_point now = Clock::now();
  budget_.spend(waiting - connection.pendingBytes(), now);
  // Output that waits to go, and took no step for a while: the caller's side stopped reading.
  // What is on the link counts while newer output is held back for it (a link that is only
  // slow frees itself before the next step is sent; one that froze holds it back from then).
  if (connection.stalled(now, !plain_ && holding_ && screen_.ahead())) {
    session_.hangUp();
  }
}

void ScreenSender::sendPlainPage() {
  if (!plain_) return;
  encodeNewest();
  if (auto page = plain_->pageToSend()) session_.connection().send(*page);
  writeWhatFits();
}

void ScreenSender::sendLast() {
  if (plain_ || !screen_.ahead()) return;
  std::string last;
  screen_.update(last);
  session_.connection().send(last);
}

}  // namespace vantrel
