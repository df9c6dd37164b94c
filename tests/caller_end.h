// A caller's end of a link to a running door: the bytes typed, and what the door sends
// decoded (telnet or plain) into the screen the caller's program shows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "host/os/file_descriptor.h"
#include "host/screen/screen_model.h"
#include "host/terminal/telnet_codec.h"

namespace vantrel::test {

class CallerEnd {
 public:
  using Clock = std::chrono::steady_clock;

  // `rows` is the height of the caller's terminal.
  CallerEnd(FileDescriptor fd, bool telnet, Charset charset, int rows = ScreenModel::kRows)
      : fd_(std::move(fd)), telnet_(telnet), screen_(charset, ScreenModel::kColumns, rows) {
    ::fcntl(fd_.get(), F_SETFL, O_NONBLOCK);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(fd_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hangUp() { fd_.reset(); }
  // Reads until `holds` is true of the screen; false after `limit`, with the screen then in
  // the test's log.
  bool waitFor(const std::function<bool(const ScreenModel&)>& holds,
               Clock::duration limit = std::chrono::seconds(10)) {
    for (Clock::time_point end = Clock::now() + limit;;) {
      readAvailable();
      if (holds(screen_)) return true;
      if (Clock::now() >= end) break;
      pollfd ready{fd_.get(), POLLIN, 0};
      ::poll(&ready, 1, 20);
    }
    std::string shown;
    for (int row = 1; row <= screen_.rows(); ++row) shown += "|" + screen_.rowText(row) + "\n";
    ADD_FAILURE() << "the caller's screen after waiting:\n" << shown;
    return false;
  }
  // True when the screen still holds after `quiet`: nothing that came meanwhile changed it.
  bool staysFor(Clock::duration quiet, const std::function<bool(const ScreenModel&)>& holds) {
    for (Clock::time_point end = Clock::now() + quiet; Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      readAvailable();
      if (!holds(screen_)) return false;
    }
    return true;
  }
  void readAvailable() {
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
      std::string_view got(buffer, static_cast<std::size_t>(n));
      wire += got;
      std::string data;
      if (telnet_) {
        decodeTelnet(decoder_, got, data);
      } else {
        data = got;
      }
      screen_.feed(data);
    }
  }
  const ScreenModel& screen() const { return screen_; }

  std::string wire;  // every byte that came, as it came

 private:
  FileDescriptor fd_;
  bool telnet_;
  TelnetDecoder decoder_;
  ScreenModel screen_;
};

}  // namespace vantrel::test
