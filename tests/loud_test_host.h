// A host for unit tests that fails the test at every call it was not told to expect. A test
// derives from it and overrides the operations it plans for; any other call is an
// ADD_FAILURE naming the operation, and a key poll, key wait or pause it did not plan for
// also ends the run as a hang-up, so a code path that went wrong cannot wait for ever.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host_services.h"

namespace vantrel::test {

class LoudTestHost : public HostServices {
 public:
  LoudTestHost() = default;
  explicit LoudTestHost(HostValues values) : values_(std::move(values)) {}

  void printText(std::string_view text) override {
    ADD_FAILURE() << "unexpected printText \"" << std::string(text) << "\"";
  }
  void putChar(std::uint8_t ch) override { ADD_FAILURE() << "unexpected putChar " << +ch; }
  void gotoXY(std::int16_t column, std::int16_t row) override {
    ADD_FAILURE() << "unexpected gotoXY " << column << " " << row;
  }
  void setColor(std::uint8_t attribute) override {
    ADD_FAILURE() << "unexpected setColor " << +attribute;
  }
  void clearToEol() override { ADD_FAILURE() << "unexpected clearToEol"; }
  std::uint8_t pollKey() override { endUnexpected("pollKey"); }
  std::uint8_t waitKey() override { endUnexpected("waitKey"); }
  void delayMs(std::uint32_t) override { endUnexpected("delayMs"); }
  void checkCaller() override { ADD_FAILURE() << "unexpected checkCaller"; }
  void showScreenFile(std::string_view name, std::string_view) override {
    ADD_FAILURE() << "unexpected showScreenFile \"" << std::string(name) << "\"";
  }
  std::optional<std::string> readIniValue(std::string_view, std::string_view key,
                                          std::size_t) override {
    ADD_FAILURE() << "unexpected readIniValue \"" << std::string(key) << "\"";
    return std::nullopt;
  }
  void notifyHost(int code, std::string_view) override {
    ADD_FAILURE() << "unexpected notifyHost " << code;
  }
  const HostValues& values() const override { return values_; }

 protected:
  void onReturnToHost() override { ADD_FAILURE() << "unexpected returnToHost"; }

 private:
  [[noreturn]] static void endUnexpected(const char* operation) {
    ADD_FAILURE() << "unexpected " << operation;
    throw RunEnded{RunEnded::Why::callerHungUp};
  }

  HostValues values_;
};

}  // namespace vantrel::test
