/*
 * Answers a program's host calls from a queue of key steps and writes what happens as trace lines.
 * After showScreenTo(), the output calls also go to an encoder, where terminal bytes gather until
 * the program polls, waits for a key or pauses. At those three points the bytes go to the
 * recorder, followed by word of which of the three it was. hangUp() ends the run by throwing, so
 * nothing after it in the calling method runs.
 */
#include "host/scripted_host.h"

#include <cstdio>

#include "host/ini_file.h"
#include "host/screen_file.h"

namespace vantrel {
namespace {

// The longest result is four characters and the closing zero, so eight are enough: 10 gives 0x0A.
std::string hexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

ScriptedHost::ScriptedHost(HostValues values, std::filesystem::path screenDirectory,
                           std::vector<KeyStep> keys, TraceSink& trace)
    : values_(std::move(values)),
      screenDirectory_(std::move(screenDirectory)),
      keys_(keys.begin(), keys.end()),
      trace_(trace) {}

// Sets encoder_ and recorder_ together. The other methods test just one of them, and sendScreen()
// uses both untested.
void ScriptedHost::showScreenTo(SnapshotRecorder& recorder) {
  encoder_ = std::make_unique<AnsiEncoder>(Charset::utf8);
  encoder_->start();
  recorder_ = &recorder;
}

void ScriptedHost::sendScreen() {
  if (encoder_->hasOutput()) recorder_->sent(encoder_->takeOutput());
}

void ScriptedHost::printText(std::string_view text) {
  trace_.write("printText " + quoteTraceString(text));
  if (encoder_) encoder_->printText(text);
}

void ScriptedHost::putChar(std::uint8_t ch) {
  trace_.write("putChar " + hexByte(ch));
  if (encoder_) encoder_->putChar(ch);
}

void ScriptedHost::gotoXY(std::int16_t column, std::int16_t row) {
  trace_.write("gotoXY " + std::to_string(column) + " " + std::to_string(row));
  if (encoder_) encoder_->gotoXY(column, row);
}

void ScriptedHost::setColor(std::uint8_t attribute) {
  trace_.write("setColor " + hexByte(attribute));
  if (encoder_) encoder_->setColor(attribute);
}

void ScriptedHost::clearToEol() {
  trace_.write("clearToEol");
  if (encoder_) encoder_->clearToEol();
}

std::uint8_t ScriptedHost::pollKey() {
  if (recorder_) {
    // Sent before the key is taken, so the recorder has the screen as it stood at the poll, even
    // when this poll ends the run.
    sendScreen();
    recorder_->keyPolled();
  }
  std::uint8_t key = 0;
  if (keys_.empty()) {
    if (++idlePolls_ >= kPollsUntilHangup) hangUp();
  } else if (keys_.front().kind == KeyStep::Kind::wait) {
    // A wait of 3 answers three polls with 0 and leaves the queue on the third; the fourth poll
    // sees the next step.
    if (--keys_.front().value == 0) keys_.pop_front();
  } else {
    key = static_cast<std::uint8_t>(keys_.front().value);
    keys_.pop_front();
  }
  trace_.write("pollKey " + std::to_string(key));
  return key;
}

std::uint8_t ScriptedHost::waitKey() {
  if (recorder_) {
    sendScreen();
    recorder_->keyAwaited();
  }
  while (!keys_.empty() && keys_.front().kind == KeyStep::Kind::wait) keys_.pop_front();
  // The loop above dropped the leading waits, so a script with nothing but waits left hangs up
  // here. The throw also keeps front() below off an empty queue.
  if (keys_.empty()) hangUp();
  auto key = static_cast<std::uint8_t>(keys_.front().value);
  keys_.pop_front();
  trace_.write("waitKey " + std::to_string(key));
  return key;
}

void ScriptedHost::delayMs(std::uint32_t ms) {
  if (recorder_) {
    sendScreen();
    recorder_->paused();
  }
  trace_.write("delayMs " + std::to_string(ms));
}

void ScriptedHost::showScreenFile(std::string_view name, std::string_view text) {
  trace_.write("showScreenFile " + quoteTraceString(name) + " " + quoteTraceString(text));
  if (!encoder_) return;
  if (auto bytes = readScreenFile(screenDirectory_, name)) encoder_->screenFile(*bytes);
}

std::optional<std::string> ScriptedHost::readIniValue(std::string_view path,
                                                      std::string_view key, std::size_t room) {
  // Read before the trace line is written, because that line ends with the result.
  std::optional<std::string> value = readIniFileValue(path, key, room);
  trace_.write("readIniValue " + quoteTraceString(path) + " " + quoteTraceString(key) + " " +
               std::to_string(room) + " " + (value ? quoteTraceString(*value) : "missing"));
  return value;
}

void ScriptedHost::notifyHost(int code, std::string_view text) {
  trace_.write("notifyHost " + std::to_string(code) + " " + quoteTraceString(text));
}

void ScriptedHost::onReturnToHost() { trace_.write("returnToHost"); }

void ScriptedHost::hangUp() {
  trace_.write("hangup");
  throw RunEnded{RunEnded::Why::callerHungUp};
}

}  // namespace vantrel
