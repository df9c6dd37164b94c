#include "host/scripted_host.h"

#include "host/ini_file.h"
#include "host/screen_file.h"

namespace vantrel {
ScriptedHost::ScriptedHost(HostValues values, std::filesystem::path screenDirectory,
                           std::vector<KeyStep> keys, TraceSink& trace)
    : values_(std::move(values)),
      screenDirectory_(std::move(screenDirectory)),
      keys_(keys.begin(), keys.end()),
      trace_(trace) {}

void ScriptedHost::showScreenTo(SnapshotRecorder& recorder) {
  encoder_ = std::make_unique<AnsiEncoder>(Charset::utf8);
  encoder_->start();
  recorder_ = &recorder;
}

void ScriptedHost::sendScreen() {
  if (encoder_->hasOutput()) recorder_->sent(encoder_->takeOutput());
}

void ScriptedHost::printText(std::string_view text) {
  if (trace_.active()) {
    trace_.write(line_.start("printText").quoted(text).text());
  }
  if (encoder_) encoder_->printText(text);
}

void ScriptedHost::putChar(std::uint8_t ch) {
  if (trace_.active()) {
    trace_.write(line_.start("putChar").hexByte(ch).text());
  }
  if (encoder_) encoder_->putChar(ch);
}

void ScriptedHost::gotoXY(std::int16_t column, std::int16_t row) {
  if (trace_.active()) {
    trace_.write(line_.start("gotoXY").number(column).number(row).text());
  }
  if (encoder_) encoder_->gotoXY(column, row);
}

void ScriptedHost::setColor(std::uint8_t attribute) {
  if (trace_.active()) {
    trace_.write(line_.start("setColor").hexByte(attribute).text());
  }
  if (encoder_) encoder_->setColor(attribute);
}

void ScriptedHost::clearToEol() {
  trace_.write("clearToEol");
  if (encoder_) encoder_->clearToEol();
}

std::uint8_t ScriptedHost::pollKey() {
  if (recorder_) {
    sendScreen();
    recorder_->keyPolled();
  }
  std::uint8_t key = 0;
  if (keys_.empty()) {
    if (++idlePolls_ >= kPollsUntilHangup) hangUp();
  } else if (keys_.front().kind == KeyStep::Kind::wait) {
    if (--keys_.front().value == 0) keys_.pop_front();
  } else {
    key = static_cast<std::uint8_t>(keys_.front().value);
    keys_.pop_front();
  }
  if (trace_.active()) {
    trace_.write(line_.start("pollKey").number(key).text());
  }
  return key;
}

std::uint8_t ScriptedHost::waitKey() {
  if (recorder_) {
    sendScreen();
    recorder_->keyAwaited();
  }
  while (!keys_.empty() && keys_.front().kind == KeyStep::Kind::wait) keys_.pop_front();
  if (keys_.empty()) hangUp();
  auto key = static_cast<std::uint8_t>(keys_.front().value);
  keys_.pop_front();
  if (trace_.active()) {
    trace_.write(line_.start("waitKey").number(key).text());
  }
  return key;
}

void ScriptedHost::delayMs(std::uint32_t ms) {
  if (recorder_) {
    sendScreen();
    recorder_->paused();
  }
  if (trace_.active()) {
    trace_.write(line_.start("delayMs").number(ms).text());
  }
}

void ScriptedHost::showScreenFile(std::string_view name, std::string_view text) {
  if (trace_.active()) {
    trace_.write(line_.start("showScreenFile").quoted(name).quoted(text).text());
  }
  if (!encoder_) return;
  if (auto bytes = readScreenFile(screenDirectory_, name)) encoder_->screenFile(*bytes);
}

std::optional<std::string> ScriptedHost::readIniValue(std::string_view path,
                                                      std::string_view key, std::size_t room) {
  std::optional<std::string> value = iniFiles_.value(path, key, room);
  if (trace_.active()) {
    line_.start("readIniValue").quoted(path).quoted(key).number(static_cast<long long>(room));
    trace_.write((value ? line_.quoted(*value) : line_.word("missing")).text());
  }
  return value;
}

void ScriptedHost::notifyHost(int code, std::string_view text) {
  if (trace_.active()) trace_.write(line_.start("notifyHost").number(code).quoted(text).text());
}

void ScriptedHost::onReturnToHost() { trace_.write("returnToHost"); }

void ScriptedHost::hangUp() {
  trace_.write("hangup");
  throw RunEnded{RunEnded::Why::callerHungUp};
}

}  // namespace vantrel
