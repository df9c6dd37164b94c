// Writes the caller's screen into a directory each time the plug-in starts to wait for the
// caller, so that an operator sees every page of a layout without a terminal. A host feeds
// it the bytes it sends the terminal and tells it when the plug-in polls, waits or pauses.
//
// When a snapshot is taken:
//  - at every waitKey;
//  - at a pollKey that is the first since the start, the last waitKey, the last delayMs or
//    the last clear of the whole screen: a prompt's first poll;
//  - at a later pollKey when the characters on the screen differ from those at the poll
//    before it: new text, not a pulsing prompt redrawn in its next colour.
// A pulsing prompt therefore gives one snapshot, showing the prompt in its first colour,
// however long it pulses.
//
// Snapshots are numbered from 001 in the order taken (host/screen/snapshot_writer.h has
// the files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/os/os_error.h"
#include "host/screen/screen_model.h"

namespace vantrel {

class SnapshotRecorder {
 public:
  // `sent` is how the host's bytes carry code page 437; `pageTitle` titles the web pages.
  // REQUIRES: `directory` exists.
  explicit SnapshotRecorder(std::filesystem::path directory, Charset sent = Charset::utf8,
                            std::string pageTitle = "Last callers");
  SnapshotRecorder(const SnapshotRecorder&) = delete;
  SnapshotRecorder& operator=(const SnapshotRecorder&) = delete;

  // Bytes the caller's terminal is sent, in order.
  void sent(std::string_view bytes);
  // The host is about to answer a pollKey, to wait in waitKey, to pause in delayMs; every
  // byte shown before it has been passed to sent().
  void keyPolled();
  void keyAwaited();
  void paused();
  // The plug-in cleared the whole screen (a host that sends only what changed may send no
  // clear for it).
  void screenCleared() { polledSinceBoundary_ = false; }

  const ScreenModel& screen() const { return screen_; }
  int snapshotsTaken() const { return taken_; }
  // Why the first snapshot that failed could not be written; empty when none failed. A
  // failed snapshot keeps its number and the run goes on.
  const std::string& failure() const { return failure_; }

 private:
  void take();
  std::u32string characters() const;

  std::filesystem::path directory_;
  std::string pageTitle_;
  ScreenModel screen_;
  int taken_ = 0;
  std::string failure_;
  bool polledSinceBoundary_ = false;  // a poll since the last wait, pause or clear
  std::uint64_t revisionAtPoll_ = 0;
  std::u32string charactersAtPoll_;
  std::string tail_;  // the last bytes sent, for a clear split across two sends
};

// For a host's --snapshot DIR: a recorder writing into `directory`, made when missing;
// nothing without a directory; the error when the directory cannot be had.
OsResult<std::unique_ptr<SnapshotRecorder>> makeSnapshotRecorder(
    const std::optional<std::filesystem::path>& directory, Charset sent,
    std::string pageTitle = "Last callers");

// After the run: tells standard error about the first lost snapshot and returns 1, else 0.
int reportLostSnapshots(const SnapshotRecorder* recorder);

}  // namespace vantrel
