/*
 * Hands each operation to the host behind and notes the finished call as one trace line, so the
 * trace follows call order. pass() makes the call and handles a run that ends inside it; line_ is
 * the one place where lines with values are built. Operations that may wait flush first through
 * beforeWait(), and onReturnToHost() writes its line ahead of the call.
 */
#include "host/trace/tracing_host.h"

namespace vantrel {

TracingHost::TracingHost(HostServices& inner, TraceSink& trace, bool flushBeforeWaits)
    : ForwardingHost(inner), trace_(trace), flushBeforeWaits_(flushBeforeWaits) {}

// The end of a run travels as a RunEnded exception. It is rethrown so that the run still ends, and
// the operation's own line, which would follow pass(), is never reached. An end for another reason
// than a hang-up adds no line here.
template <typename Operation>
auto TracingHost::pass(Operation operation) {
  try {
    return operation();
  } catch (const RunEnded& ended) {
    if (ended.why == RunEnded::Why::callerHungUp) trace_.write("hangup");
    throw;
  }
}

void TracingHost::beforeWait() {
  if (flushBeforeWaits_) trace_.flush();
}

void TracingHost::printText(std::string_view text) {
  pass([&] { ForwardingHost::printText(text); });
  // Testing active() first spares building a line that no trace takes.
  if (trace_.active()) trace_.write(line_.start("printText").quoted(text).text());
}

void TracingHost::putChar(std::uint8_t ch) {
  pass([&] { ForwardingHost::putChar(ch); });
  if (trace_.active()) trace_.write(line_.start("putChar").hexByte(ch).text());
}

void TracingHost::gotoXY(std::int16_t column, std::int16_t row) {
  pass([&] { ForwardingHost::gotoXY(column, row); });
  if (trace_.active()) trace_.write(line_.start("gotoXY").number(column).number(row).text());
}

void TracingHost::setColor(std::uint8_t attribute) {
  pass([&] { ForwardingHost::setColor(attribute); });
  if (trace_.active()) trace_.write(line_.start("setColor").hexByte(attribute).text());
}

void TracingHost::clearToEol() {
  pass([&] { ForwardingHost::clearToEol(); });
  trace_.write("clearToEol");
}

std::uint8_t TracingHost::pollKey() {
  // The poll's own line is written after it returns, too late for this flush; the file shows it by
  // the next wait.
  beforeWait();
  std::uint8_t key = pass([&] { return ForwardingHost::pollKey(); });
  if (trace_.active()) trace_.write(line_.start("pollKey").number(key).text());
  return key;
}

std::uint8_t TracingHost::waitKey() {
  beforeWait();
  std::uint8_t key = pass([&] { return ForwardingHost::waitKey(); });
  if (trace_.active()) trace_.write(line_.start("waitKey").number(key).text());
  return key;
}

void TracingHost::delayMs(std::uint32_t ms) {
  beforeWait();
  pass([&] { ForwardingHost::delayMs(ms); });
  if (trace_.active()) trace_.write(line_.start("delayMs").number(ms).text());
}

void TracingHost::checkCaller() {
  pass([&] { ForwardingHost::checkCaller(); });
}

void TracingHost::showScreenFile(std::string_view name, std::string_view text) {
  pass([&] { ForwardingHost::showScreenFile(name, text); });
  if (trace_.active()) {
    trace_.write(line_.start("showScreenFile").quoted(name).quoted(text).text());
  }
}

std::optional<std::string> TracingHost::readIniValue(std::string_view path, std::string_view key,
                                                     std::size_t room) {
  std::optional<std::string> value =
      pass([&] { return ForwardingHost::readIniValue(path, key, room); });
  if (trace_.active()) {
    line_.start("readIniValue").quoted(path).quoted(key).number(static_cast<long long>(room));
    trace_.write((value ? line_.quoted(*value) : line_.word("missing")).text());
  }
  return value;
}

void TracingHost::notifyHost(int code, std::string_view text) {
  pass([&] { ForwardingHost::notifyHost(code, text); });
  if (trace_.active()) trace_.write(line_.start("notifyHost").number(code).quoted(text).text());
}

void TracingHost::onReturnToHost() {
  // Written before the host behind is told, so the line is in the trace even if that call does not
  // come back. The flush comes after it to take this last line along.
  trace_.write("returnToHost");
  beforeWait();
  ForwardingHost::onReturnToHost();
}

}  // namespace vantrel
