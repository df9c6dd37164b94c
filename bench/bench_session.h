// vantrel serving one caller on the sample board, for the benchmarks that look at what the
// caller gets: on a pseudo-terminal of 80 x 25 (a fast link), or on a pipe drained at a set
// rate (a slow link: a modem, a serial line). Everything read goes into a screen model, so
// the benchmark sees the caller's screen as well as the bytes and when they came.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/screen/screen_grid.h"
#include "host/screen/screen_model.h"

namespace vantrel::bench {

class CallerSession {
 public:
  using Clock = std::chrono::steady_clock;

  // `bytesPerSecond` 0: a pseudo-terminal read as fast as it comes; else a pipe read at
  // that rate.
  CallerSession(const std::filesystem::path& board, Charset charset, double bytesPerSecond = 0);
  CallerSession(const CallerSession&) = delete;
  CallerSession& operator=(const CallerSession&) = delete;
  ~CallerSession();  // the caller hangs up

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  void type(std::string_view keys);

  // Reads for `limit`, or until `until` holds of the screen (checked after each read).
  bool readUntil(const std::function<bool(const ScreenModel&)>& until, Clock::duration limit);
  // Reads until nothing came for `quiet`; false when `limit` passed first.
  bool readUntilQuiet(Clock::duration quiet, Clock::duration limit);
  void readFor(Clock::duration span) { readUntil(nullptr, span); }

  const ScreenModel& screen() const { return *screen_; }
  // The screen as a grid of code page 437 characters and attributes.
  ScreenGrid grid() const;
  std::size_t bytesRead() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }
  Clock::time_point lastRead() const { return lastRead_; }
  // When each showing of `text` in the bytes after byte `from` came.
  std::vector<Clock::time_point> showings(std::string_view text, std::size_t from) const;

 private:
  bool readSome(Clock::time_point until);

  Charset charset_;
  double bytesPerSecond_;
  pid_t pid_ = -1;
  int keys_ = -1;    // the caller's keyboard: the pty master, or a pipe
  int output_ = -1;  // what vantrel sends: the pty master, or a pipe
  std::unique_ptr<ScreenModel> screen_;
  std::string bytes_;
  struct Piece {
    Clock::time_point came;
    std::size_t end;  // bytes_ up to here came by then
  };
  std::vector<Piece> pieces_;
  Clock::time_point started_;
  Clock::time_point lastRead_;
  double allowance_ = 0;  // bytes the slow reader may read now
  Clock::time_point allowanceAt_;
};

// "utf8" or "cp437", as --charset takes it.
const char* charsetName(Charset charset);

// The characters of two screens are the same (colours aside).
bool sameCharacters(const ScreenGrid& a, const ScreenGrid& b);

// The least a terminal must be sent to go from `before` to `after`: one cursor move per run
// of changed cells (the shorter of an absolute move and one to the right on the same row),
// the colour changes between the changed cells (the fewest SGR parameters), and the changed
// cells' own bytes.
std::size_t lowerBound(const ScreenGrid& before, const ScreenGrid& after, Charset charset);

}  // namespace vantrel::bench
