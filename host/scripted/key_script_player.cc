/*
 * Plays the caller from a queue of key steps, which pollKey() and waitKey() consume from the
 * front. Output calls draw on screen_, which exists once showScreenTo() has been called; before
 * that they do nothing. At a poll, wait or pause, sendScreen() brings the recorder up to date
 * first, so that its snapshot shows what was drawn before the event.
 */
#include "host/scripted/key_script_player.h"

#include "host/files/ini_file.h"
#include "host/files/screen_file.h"

namespace vantrel {

KeyScriptPlayer::KeyScriptPlayer(HostValues values, std::filesystem::path screenDirectory,
                                 std::vector<KeyStep> keys)
    : values_(std::move(values)),
      screenDirectory_(std::move(screenDirectory)),
      keys_(keys.begin(), keys.end()) {}

// Sets screen_ and recorder_ together: sendScreen() uses both unchecked, and its callers test
// recorder_ alone.
void KeyScriptPlayer::showScreenTo(SnapshotRecorder& recorder) {
  screen_.emplace(Charset::utf8);
  recorder_ = &recorder;
}

void KeyScriptPlayer::sendScreen() {
  // Reported before the early return, so that a clear reaches the recorder even when there are no
  // bytes to send.
  if (screen_->takeCleared()) recorder_->screenCleared();
  if (!screen_->ahead()) return;
  std::string bytes;
  screen_->update(bytes);
  recorder_->sent(bytes);
}

void KeyScriptPlayer::printText(std::string_view text) {
  if (screen_) screen_->printText(text);
}

void KeyScriptPlayer::putChar(std::uint8_t ch) {
  if (screen_) screen_->putChar(ch);
}

void KeyScriptPlayer::gotoXY(std::int16_t column, std::int16_t row) {
  if (screen_) screen_->gotoXY(column, row);
}

void KeyScriptPlayer::setColor(std::uint8_t attribute) {
  if (screen_) screen_->setColor(attribute);
}

void KeyScriptPlayer::clearToEol() {
  if (screen_) screen_->clearToEol();
}

std::uint8_t KeyScriptPlayer::pollKey() {
  if (recorder_) {
    sendScreen();
    recorder_->keyPolled();
  }
  std::uint8_t key = 0;
  if (keys_.empty()) {
    if (++idlePolls_ >= kPollsUntilHangup) hangUp();
  } else if (keys_.front().kind == KeyStep::Kind::wait) {
    // Counts down in place: {3} gives three polls without a key and is removed at the third, so
    // the fourth sees the next step. The parser makes no step for {0}, which would wrap this
    // unsigned count.
    if (--keys_.front().value == 0) keys_.pop_front();
  } else {
    key = static_cast<std::uint8_t>(keys_.front().value);
    keys_.pop_front();
  }
  return key;
}

std::uint8_t KeyScriptPlayer::waitKey() {
  if (recorder_) {
    sendScreen();
    recorder_->keyAwaited();
  }
  while (!keys_.empty() && keys_.front().kind == KeyStep::Kind::wait) keys_.pop_front();
  // Waits count for polls alone and were dropped above: {3}\r gives 13 at once, and a script with
  // nothing but waits left ends the run.
  if (keys_.empty()) hangUp();
  auto key = static_cast<std::uint8_t>(keys_.front().value);
  keys_.pop_front();
  return key;
}

void KeyScriptPlayer::delayMs(std::uint32_t /*ms*/) {
  if (recorder_) {
    sendScreen();
    recorder_->paused();
  }
}

void KeyScriptPlayer::showScreenFile(std::string_view name, std::string_view /*text*/) {
  if (!screen_) return;
  if (auto bytes = readScreenFile(screenDirectory_, name)) screen_->drawScreenFile(*bytes);
}

std::optional<std::string> KeyScriptPlayer::readIniValue(std::string_view path,
                                                         std::string_view key, std::size_t room) {
  return iniFiles_.value(path, key, room);
}

}  // namespace vantrel
