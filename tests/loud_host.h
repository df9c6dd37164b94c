// A host that reports every call it was not told to expect, for tests and fuzz targets alike.
// A user derives from it, overrides the operations it plans for, and says how a report is
// made (a failed test, a stopped fuzz run); any other call is reported naming the operation,
// and a key poll, key wait or pause it did not plan for also ends the run as a hang-up, so a
// code path that went wrong cannot wait for ever.
#pragma once

#include <string>

#include "host/host_services.h"

namespace vantrel::test {

class LoudHost : public HostServices {
 public:
  LoudHost() = default;
  explicit LoudHost(HostValues values) : values_(std::move(values)) {}

  void printText(std::string_view text) override {
    unexpected("printText \"" + std::string(text) + "\"");
  }
  void putChar(std::uint8_t ch) override { unexpected("putChar " + std::to_string(ch)); }
  void gotoXY(std::int16_t column, std::int16_t row) override {
    unexpected("gotoXY " + std::to_string(column) + " " + std::to_string(row));
  }
  void setColor(std::uint8_t attribute) override {
    unexpected("setColor " + std::to_string(attribute));
  }
  void clearToEol() override { unexpected("clearToEol"); }
  std::uint8_t pollKey() override { endUnexpected("pollKey"); }
  std::uint8_t waitKey() override { endUnexpected("waitKey"); }
  void delayMs(std::uint32_t) override { endUnexpected("delayMs"); }
  void checkCaller() override { unexpected("checkCaller"); }
  void showScreenFile(std::string_view name, std::string_view) override {
    unexpected("showScreenFile \"" + std::string(name) + "\"");
  }
  std::optional<std::string> readIniValue(std::string_view, std::string_view key,
                                          std::size_t) override {
    unexpected("readIniValue \"" + std::string(key) + "\"");
    return std::nullopt;
  }
  void notifyHost(int code, std::string_view) override {
    unexpected("notifyHost " + std::to_string(code));
  }
  const HostValues& values() const override { return values_; }

 protected:
  // Reports a call not planned for: "printText \"...\"", "returnToHost".
  virtual void unexpected(const std::string& call) = 0;

  void onReturnToHost() override { unexpected("returnToHost"); }

 private:
  [[noreturn]] void endUnexpected(const char* operation) {
    unexpected(operation);
    throw RunEnded{RunEnded::Why::callerHungUp};
  }

  HostValues values_;
};

}  // namespace vantrel::test
