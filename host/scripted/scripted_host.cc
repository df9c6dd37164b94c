/*
 * Runs a plug-in against a scripted caller and traces its calls. ScriptedHost passes the host
 * calls to traced_, which is built around a Player; the Player answers keys from the script and
 * reads INI and screen files. When a recorder is attached, the Player also encodes the output
 * calls as terminal bytes. Those bytes gather in the encoder until a poll, wait or pause, when
 * they go to the recorder ahead of the event itself.
 */
#include "host/scripted/scripted_host.h"

#include "host/files/ini_file.h"
#include "host/files/screen_file.h"

namespace vantrel {

// Plays the caller and knows nothing of the trace. The output calls have an effect only with an
// encoder, while keys and INI values are answered the same with or without one.
class ScriptedHost::Player final : public HostServices {
 public:
  Player(HostValues values, std::filesystem::path screenDirectory, std::vector<KeyStep> keys)
      : values_(std::move(values)),
        screenDirectory_(std::move(screenDirectory)),
        keys_(keys.begin(), keys.end()) {}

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
  void notifyHost(int, std::string_view) override {}
  const HostValues& values() const override { return values_; }

  void showScreenTo(SnapshotRecorder& recorder);

 protected:
  void onReturnToHost() override {}

 private:
  // Ends the run by exception. As it never returns, waitKey() can read the front of the queue
  // straight after its check for an empty one.
  [[noreturn]] void hangUp() { throw RunEnded{RunEnded::Why::callerHungUp}; }
  // Passes what the encoder made since the last call on to the recorder.
  void sendScreen();

  HostValues values_;
  std::filesystem::path screenDirectory_;
  // Consumed from the front; a wait at the front is counted down in place.
  std::deque<KeyStep> keys_;
  IniFiles iniFiles_;
  std::uint32_t idlePolls_ = 0;           // polls since the script ran out
  std::unique_ptr<AnsiEncoder> encoder_;  // only while a recorder is shown the screen
  SnapshotRecorder* recorder_ = nullptr;
};

// Sets encoder_ and recorder_ together, since sendScreen() uses both unchecked after its callers
// have tested recorder_ alone. Whatever start() puts out stays in the encoder until the first
// sendScreen().
void ScriptedHost::Player::showScreenTo(SnapshotRecorder& recorder) {
  encoder_ = std::make_unique<AnsiEncoder>(Charset::utf8);
  encoder_->start();
  recorder_ = &recorder;
}

void ScriptedHost::Player::sendScreen() {
  if (encoder_->hasOutput()) recorder_->sent(encoder_->takeOutput());
}

void ScriptedHost::Player::printText(std::string_view text) {
  if (encoder_) encoder_->printText(text);
}

void ScriptedHost::Player::putChar(std::uint8_t ch) {
  if (encoder_) encoder_->putChar(ch);
}

void ScriptedHost::Player::gotoXY(std::int16_t column, std::int16_t row) {
  if (encoder_) encoder_->gotoXY(column, row);
}

void ScriptedHost::Player::setColor(std::uint8_t attribute) {
  if (encoder_) encoder_->setColor(attribute);
}

void ScriptedHost::Player::clearToEol() {
  if (encoder_) encoder_->clearToEol();
}

std::uint8_t ScriptedHost::Player::pollKey() {
  // The bytes go first: keyPolled() judges the recorder's own model of the screen, which would
  // otherwise lack the latest output.
  if (recorder_) {
    sendScreen();
    recorder_->keyPolled();
  }
  std::uint8_t key = 0;
  if (keys_.empty()) {
    // Polls count here only once the script is empty, and the count is not reset. Earlier polls
    // that found no key do not bring the hang-up nearer.
    if (++idlePolls_ >= kPollsUntilHangup) hangUp();
  } else if (keys_.front().kind == KeyStep::Kind::wait) {
    // A wait of 2 becomes 1 at the first poll and 0 at the second, which removes it; both return
    // 0, and the third poll sees the next step.
    if (--keys_.front().value == 0) keys_.pop_front();
  } else {
    // The parser yields key codes from 0 to 255, so the cast loses nothing.
    key = static_cast<std::uint8_t>(keys_.front().value);
    keys_.pop_front();
  }
  return key;
}

std::uint8_t ScriptedHost::Player::waitKey() {
  if (recorder_) {
    sendScreen();
    recorder_->keyAwaited();
  }
  while (!keys_.empty() && keys_.front().kind == KeyStep::Kind::wait) keys_.pop_front();
  // Leading waits are gone by now, as they stand for empty polls and a blocking wait has none. A
  // script of {5}a therefore returns 97 at once, and {5} alone hangs up.
  if (keys_.empty()) hangUp();
  auto key = static_cast<std::uint8_t>(keys_.front().value);
  keys_.pop_front();
  return key;
}

// Takes no time, but ends the run of polls: the next poll takes a snapshot even if the screen has
// not changed.
void ScriptedHost::Player::delayMs(std::uint32_t /*ms*/) {
  if (recorder_) {
    sendScreen();
    recorder_->paused();
  }
}

void ScriptedHost::Player::showScreenFile(std::string_view name, std::string_view /*text*/) {
  // The file is of use only for drawing, so without an encoder it is not read.
  if (!encoder_) return;
  if (auto bytes = readScreenFile(screenDirectory_, name)) encoder_->screenFile(*bytes);
}

std::optional<std::string> ScriptedHost::Player::readIniValue(std::string_view path,
                                                              std::string_view key,
                                                              std::size_t room) {
  return iniFiles_.value(path, key, room);
}

// traced_ keeps to the Player made just before it, so player_ has to be declared ahead of traced_
// in the class: members are initialised in order of declaration, not in the order written here.
ScriptedHost::ScriptedHost(HostValues values, std::filesystem::path screenDirectory,
                           std::vector<KeyStep> keys, TraceSink& trace)
    : player_(
          std::make_unique<Player>(std::move(values), std::move(screenDirectory), std::move(keys))),
      traced_(*player_, trace, false) {}

// Defined here because destroying the owned Player needs its complete type, which exists only in
// this file.
ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::showScreenTo(SnapshotRecorder& recorder) {
  // Goes straight to the Player, which owns the encoder, and so does not pass through traced_.
  player_->showScreenTo(recorder);
}
// This and the host calls below go to traced_, never directly to player_, as a direct call would
// bypass the trace.
void ScriptedHost::printText(std::string_view text) {
  traced_.printText(text);
}
void ScriptedHost::putChar(std::uint8_t ch) {
  traced_.putChar(ch);
}
void ScriptedHost::gotoXY(std::int16_t column, std::int16_t row) {
  traced_.gotoXY(column, row);
}
void ScriptedHost::setColor(std::uint8_t attribute) {
  traced_.setColor(attribute);
}
void ScriptedHost::clearToEol() {
  traced_.clearToEol();
}
std::uint8_t ScriptedHost::pollKey() {
  return traced_.pollKey();
}
std::uint8_t ScriptedHost::waitKey() {
  return traced_.waitKey();
}
void ScriptedHost::delayMs(std::uint32_t ms) {
  traced_.delayMs(ms);
}
void ScriptedHost::showScreenFile(std::string_view name, std::string_view text) {
  traced_.showScreenFile(name, text);
}
std::optional<std::string> ScriptedHost::readIniValue(std::string_view path, std::string_view key,
                                                      std::size_t room) {
  return traced_.readIniValue(path, key, room);
}
void ScriptedHost::notifyHost(int code, std::string_view text) {
  traced_.notifyHost(code, text);
}
// Uses returnToHost() because the hook of the same purpose is protected in the host classes.
void ScriptedHost::onReturnToHost() {
  traced_.returnToHost();
}

}  // namespace vantrel
