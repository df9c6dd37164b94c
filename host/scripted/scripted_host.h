// A host that plays the caller from a key script and records every host operation in a
// trace (host/trace.h, written by host/tracing_host.h around the caller it plays). For
// tests, and for anyone checking a layout without a terminal.
// Pauses and key polls take no real time.
//
// Once the script is used up, the caller has hung up: the next waitKey, or the 100,000th
// pollKey from then on (the 99,999 before it find no key), ends the run. That call writes
// "hangup" instead of its own line.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/screen/ansi_encoder.h"
#include "host/host_services.h"
#include "host/files/ini_file.h"
#include "host/scripted/key_script.h"
#include "host/screen/snapshot_recorder.h"
#include "host/trace/trace.h"
#include "host/trace/tracing_host.h"

namespace vantrel {

class ScriptedHost final : public HostServices {
 public:
  static constexpr std::uint32_t kPollsUntilHangup = 100'000;

  ScriptedHost(HostValues values, std::filesystem::path screenDirectory, std::vector<KeyStep> keys,
               TraceSink& trace);
  ~ScriptedHost() override;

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
  void notifyHost(int code, std::string_view text) override;
  const HostValues& values() const override { return traced_.values(); }

  // From now on the screen is also encoded as the terminal host would send it (UTF-8) and
  // shown to `recorder`, which must outlive the run. The trace stays as it is.
  void showScreenTo(SnapshotRecorder& recorder);

 protected:
  void onReturnToHost() override;

 private:
  class Player;  // plays the script and shows the screen; knows nothing of the trace

  std::unique_ptr<Player> player_;
  TracingHost traced_;  // the trace around the player
};

}  // namespace vantrel
