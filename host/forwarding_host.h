// A host that passes every operation to another host. A host that changes a few operations
// (one that traces them, counts them, or fails one on purpose) derives from it and
// overrides only those; a new operation of the interface is added here once.
#pragma once

#include "host/host_services.h"

namespace vantrel {

class ForwardingHost : public HostServices {
 public:
  // `inner` must outlive this host.
  explicit ForwardingHost(HostServices& inner) : inner_(inner) {}

  void printText(std::string_view text) override { inner_.printText(text); }
  void putChar(std::uint8_t ch) override { inner_.putChar(ch); }
  void gotoXY(std::int16_t column, std::int16_t row) override { inner_.gotoXY(column, row); }
  void setColor(std::uint8_t attribute) override { inner_.setColor(attribute); }
  void clearToEol() override { inner_.clearToEol(); }
  std::uint8_t pollKey() override { return inner_.pollKey(); }
  std::uint8_t waitKey() override { return inner_.waitKey(); }
  void delayMs(std::uint32_t ms) override { inner_.delayMs(ms); }
  void checkCaller() override { inner_.checkCaller(); }
  void showScreenFile(std::string_view name, std::string_view text) override {
    inner_.showScreenFile(name, text);
  }
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override {
    return inner_.readIniValue(path, key, room);
  }
  void notifyHost(int code, std::string_view text) override { inner_.notifyHost(code, text); }
  const HostValues& values() const override { return inner_.values(); }

 protected:
  // The host behind hands control back and throws RunEnded itself, so the run ends there,
  // as it would without this host in front.
  void onReturnToHost() override { inner_.returnToHost(); }

  HostServices& inner() { return inner_; }

 private:
  HostServices& inner_;
};

}  // namespace vantrel
