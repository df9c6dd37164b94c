#include "host/scripted_host.h"

#include <charconv>

#include "host/ini_file.h"
#include "host/screen_file.h"

namespace vantrel {
namespace {

void appendNumber(std::string& line, long long value) {
  char digits[24];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void appendHexByte(std::string& line, std::uint8_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char text[4] = {'0', 'x', kHex[value >> 4], kHex[value & 0x0F]};
  line.append(text, sizeof text);
}

}  // namespace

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

// The trace line of every call is made in one buffer, kept from call to call.
std::string& ScriptedHost::startLine(std::string_view operation) {
  line_.assign(operation);
  return line_;
}

void ScriptedHost::printText(std::string_view text) {
  if (trace_.active()) {
    appendTraceString(startLine("printText "), text);
    trace_.write(line_);
  }
  if (encoder_) encoder_->printText(text);
}

void ScriptedHost::putChar(std::uint8_t ch) {
  if (trace_.active()) {
    appendHexByte(startLine("putChar "), ch);
    trace_.write(line_);
  }
  if (encoder_) encoder_->putChar(ch);
}

void ScriptedHost::gotoXY(std::int16_t column, std::int16_t row) {
  if (trace_.active()) {
    std::string& line = startLine("gotoXY ");
    appendNumber(line, column);
    line += ' ';
    appendNumber(line, row);
    trace_.write(line);
  }
  if (encoder_) encoder_->gotoXY(column, row);
}

void ScriptedHost::setColor(std::uint8_t attribute) {
  if (trace_.active()) {
    appendHexByte(startLine("setColor "), attribute);
    trace_.write(line_);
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
    appendNumber(startLine("pollKey "), key);
    trace_.write(line_);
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
    appendNumber(startLine("waitKey "), key);
    trace_.write(line_);
  }
  return key;
}

void ScriptedHost::delayMs(std::uint32_t ms) {
  if (recorder_) {
    sendScreen();
    recorder_->paused();
  }
  if (trace_.active()) {
    appendNumber(startLine("delayMs "), ms);
    trace_.write(line_);
  }
}

void ScriptedHost::showScreenFile(std::string_view name, std::string_view text) {
  if (trace_.active()) {
    std::string& line = startLine("showScreenFile ");
    appendTraceString(line, name);
    line += ' ';
    appendTraceString(line, text);
    trace_.write(line);
  }
  if (!encoder_) return;
  if (auto bytes = readScreenFile(screenDirectory_, name)) encoder_->screenFile(*bytes);
}

std::optional<std::string> ScriptedHost::readIniValue(std::string_view path,
                                                      std::string_view key, std::size_t room) {
  std::optional<std::string> value = iniFiles_.value(path, key, room);
  if (trace_.active()) {
    std::string& line = startLine("readIniValue ");
    appendTraceString(line, path);
    line += ' ';
    appendTraceString(line, key);
    line += ' ';
    appendNumber(line, static_cast<long long>(room));
    line += ' ';
    if (value) {
      appendTraceString(line, *value);
    } else {
      line += "missing";
    }
    trace_.write(line);
  }
  return value;
}

void ScriptedHost::notifyHost(int code, std::string_view text) {
  if (!trace_.active()) return;
  std::string& line = startLine("notifyHost ");
  appendNumber(line, code);
  line += ' ';
  appendTraceString(line, text);
  trace_.write(line);
}

void ScriptedHost::onReturnToHost() { trace_.write("returnToHost"); }

void ScriptedHost::hangUp() {
  trace_.write("hangup");
  throw RunEnded{RunEnded::Why::callerHungUp};
}

}  // namespace vantrel
