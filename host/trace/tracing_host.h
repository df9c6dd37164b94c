// A host around another host that writes every operation to a trace (host/trace/trace.h)
// as it passes through, in call order. The scripted host is this host around a key-script
// player (host/scripted/key_script_player.h); the terminal host is traced the same way when
// the operator asks for a trace.
//
// An operation is traced once the host behind has done it, with what it returned; the call
// in which the host behind noticed a hang-up writes "hangup" instead of its own line.
#pragma once

#include "host/forwarding_host.h"
#include "host/trace/trace.h"

namespace vantrel {

class TracingHost final : public ForwardingHost {
 public:
  // `inner` and `trace` must outlive this host. With `flushBeforeWaits` every line written
  // is in the trace file before a key poll, a key wait or a pause: for a host whose waits
  // take real time, so that the trace of a run in progress is up to date.
  TracingHost(HostServices& inner, TraceSink& trace, bool flushBeforeWaits);

  void printText(std::string_view text) override;
  void putChar(std::uint8_t ch) override;
  void gotoXY(std::int16_t column, std::int16_t row) override;
  void setColor(std::uint8_t attribute) override;
  void clearToEol() override;
  std::uint8_t pollKey() override;
  std::uint8_t waitKey() override;
  void delayMs(std::uint32_t ms) override;
  // Not traced: it shows and takes nothing. A hang-up it noticed writes "hangup".
  void checkCaller() override;
  void showScreenFile(std::string_view name, std::string_view text) override;
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override;
  void notifyHost(int code, std::string_view text) override;

 protected:
  void onReturnToHost() override;

 private:
  // Runs `operation` on the host behind; writes "hangup" when it hung up.
  template <typename Operation>
  auto pass(Operation operation);
  void beforeWait();

  TraceSink& trace_;
  bool flushBeforeWaits_;
  TraceLine line_;  // the trace line being made
};

}  // namespace vantrel
