/*
 * Feeds the bytes sent to the caller into a screen model and decides, as the host reports polls,
 * waits and pauses, whether that screen becomes the next numbered snapshot. polledSinceBoundary_
 * carries the decision between calls: while it is false, the next poll takes a snapshot whatever
 * the screen shows. Bytes must arrive through sent() before the event that follows them, because
 * take() writes the model as it stands.
 */
#include "host/screen/snapshot_recorder.h"

#include <cstdio>
#include <system_error>

#include "host/os/message.h"
#include "host/screen/snapshot_writer.h"

namespace vantrel {
namespace {

// Erase in display, all of it: how a terminal is told to clear the whole screen.
constexpr std::string_view kClearScreen = "\x1b[2J";

}  // namespace

SnapshotRecorder::SnapshotRecorder(std::filesystem::path directory, Charset sent,
                                   std::string pageTitle)
    : directory_(std::move(directory)), pageTitle_(std::move(pageTitle)), screen_(sent) {}

void SnapshotRecorder::sent(std::string_view bytes) {
  screen_.feed(bytes);
  // The tail is at most three bytes, one fewer than the clear sequence. A clear split as ESC [ and
  // 2J is found in the joined window, and one already found cannot be found again.
  std::string window = tail_;
  window += bytes;
  if (window.find(kClearScreen) != std::string::npos) polledSinceBoundary_ = false;
  tail_ = window.substr(window.size() - std::min(window.size(), kClearScreen.size() - 1));
}

void SnapshotRecorder::keyPolled() {
  // An unchanged revision spares building the 2000-character copy. A colour change may move the
  // revision, but the text then compares equal and nothing is taken.
  if (!polledSinceBoundary_ || screen_.revision() != revisionAtPoll_) {
    std::u32string now = characters();
    if (!polledSinceBoundary_ || now != charactersAtPoll_) take();
    // Stored even when no snapshot was taken, so the next poll compares with this poll, not with
    // the last snapshot.
    charactersAtPoll_ = std::move(now);
    revisionAtPoll_ = screen_.revision();
  }
  polledSinceBoundary_ = true;
}

void SnapshotRecorder::keyAwaited() {
  take();
  polledSinceBoundary_ = false;
}

void SnapshotRecorder::paused() {
  polledSinceBoundary_ = false;
}

void SnapshotRecorder::take() {
  ++taken_;
  OsStatus written = writeSnapshot(screen_, directory_, taken_, pageTitle_);
  if (!written && failure_.empty()) failure_ = written.error().message();
}

std::u32string SnapshotRecorder::characters() const {
  std::u32string all;
  all.reserve(ScreenModel::kColumns * ScreenModel::kRows);
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      all += screen_.cell(column, row).character;
    }
  }
  return all;
}

OsResult<std::unique_ptr<SnapshotRecorder>> makeSnapshotRecorder(
    const std::optional<std::filesystem::path>& directory, Charset sent, std::string pageTitle) {
  // A null recorder is a success here, and reportLostSnapshots() accepts it.
  if (!directory) return std::unique_ptr<SnapshotRecorder>();
  std::error_code error;
  std::filesystem::create_directories(*directory, error);
  if (!error && !std::filesystem::is_directory(*directory, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error)
    return OsError{"make the snapshot directory", *directory, error.value(), error.message()};
  return std::make_unique<SnapshotRecorder>(*directory, sent, std::move(pageTitle));
}

int reportLostSnapshots(const SnapshotRecorder* recorder) {
  if (!recorder || recorder->failure().empty()) return 0;
  writeMessage("vantrel", recorder->failure());
  return 1;
}

}  // namespace vantrel
