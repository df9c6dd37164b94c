// The caller played from a key script (host/scripted/key_script.h): a host that answers
// each key poll and key wait with the script's next step, reads INI and screen files for
// the plug-in, and shows the screen to a snapshot recorder when asked. Pauses and key polls
// take no real time, and nothing is written anywhere.
//
// The scripted host is a tracing host (host/trace/tracing_host.h) around this player,
// composed in the program's main: the trace is the tracing host's, never the player's.
//
// Once the script is used up, the caller has hung up: the next waitKey, or the 100,000th
// pollKey from then on (the 99,999 before it find no key), ends the run as a hang-up.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/files/ini_file.h"
#include "host/host_services.h"
#include "host/screen/caller_screen.h"
#include "host/screen/snapshot_recorder.h"
#include "host/scripted/key_script.h"

namespace vantrel {

class KeyScriptPlayer final : public HostServices {
 public:
  static constexpr std::uint32_t kPollsUntilHangup = 100'000;

  // NAME.ANS and NAME.ASC are found in `screenDirectory`.
  KeyScriptPlayer(HostValues values, std::filesystem::path screenDirectory,
                  std::vector<KeyStep> keys);

  void printText(std::string_view text) override;
  void putChar(std::uint8_t ch) override;
  void gotoXY(std::int16_t column, std::int16_t row) override;
  void setColor(std::uint8_t attribute) override;
  void clearToEol() override;
  std::uint8_t pollKey() override;
  std::uint8_t waitKey() override;
  void delayMs(std::uint32_t ms) override;
  // The script's caller hangs up only at a wait.
  void checkCaller() override {}
  void showScreenFile(std::string_view name, std::string_view text) override;
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override;
  void notifyHost(int, std::string_view) override {}
  const HostValues& values() const override { return values_; }

  // From now on the screen is also drawn as the terminal host draws it (host/screen/
  // caller_screen.h), and its updates, in UTF-8, are shown to `recorder`, which must outlive
  // the run.
  void showScreenTo(SnapshotRecorder& recorder);

 protected:
  void onReturnToHost() override {}

 private:
  [[noreturn]] void hangUp() { throw RunEnded{RunEnded::Why::callerHungUp}; }
  // Passes the update of the screen since the last call on to the recorder.
  void sendScreen();

  HostValues values_;
  std::filesystem::path screenDirectory_;
  std::deque<KeyStep> keys_;
  IniFiles iniFiles_;
  std::uint32_t idlePolls_ = 0;         // polls since the script ran out
  std::optional<CallerScreen> screen_;  // only while a recorder is shown the screen
  SnapshotRecorder* recorder_ = nullptr;
};

}  // namespace vantrel
