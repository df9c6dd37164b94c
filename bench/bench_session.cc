/*
 * Plays a caller to a child process and works out how few bytes a screen change needs. The
 * constructor starts the child on a pseudo-terminal or two pipes. Both public read loops go
 * through readSome, which holds to the link's rate and adds each chunk to the bytes, the screen
 * model and the list of arrival times together. showings relies on these staying in step.
 * lowerBound stands apart and compares two grids cell by cell.
 */
#include "bench/bench_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "host/screen/cp437_text.h"

namespace vantrel::bench {

CallerSession::CallerSession(const std::filesystem::path& board, Charset charset,
                             double bytesPerSecond)
    : charset_(charset),
      bytesPerSecond_(bytesPerSecond),
      screen_(std::make_unique<ScreenModel>(charset)) {
  // Runs only in the child. _exit leaves without flushing stdio buffers copied from the parent.
  auto exec = [&] {
    ::execl(VANTREL_BINARY, VANTREL_BINARY, "--system-dir", board.c_str(), "--charset",
            charsetName(charset), "--", "250", static_cast<char*>(nullptr));
    ::_exit(127);
  };
  // Taken before the fork, so times measured from it include starting the process.
  started_ = Clock::now();
  if (bytesPerSecond_ <= 0) {
    winsize size{25, 80, 0, 0};
    int master = -1;
    pid_ = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid_ == 0) exec();
    keys_ = output_ = master;
  } else {
    int in[2], out[2];
    // Close-on-exec keeps the caller's ends out of the new program, while the copies dup2 makes on
    // 0 and 1 stay open. On failure pid_ and both descriptors stay -1.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      exec();
    }
    ::close(in[0]);
    ::close(out[1]);
    keys_ = in[1];
    output_ = out[0];
  }
  lastRead_ = allowanceAt_ = started_;
}

CallerSession::~CallerSession() {
  if (keys_ >= 0) ::close(keys_);
  // On a pseudo-terminal both are one descriptor, which must be closed once.
  if (output_ >= 0 && output_ != keys_) ::close(output_);
  if (pid_ > 0) {
    ::kill(pid_, SIGHUP);
    ::waitpid(pid_, nullptr, 0);
  }
}

void CallerSession::type(std::string_view keys) {
  if (::write(keys_, keys.data(), keys.size()) < 0) return;
}

// False means the output has ended or failed. True may also mean that nothing came yet, so
// readUntil compares the byte count.
bool CallerSession::readSome(Clock::time_point until) {
  const Clock::time_point now = Clock::now();
  std::size_t room = 65536;
  if (bytesPerSecond_ > 0) {
    // Earns bytes by the time passed, up to 20 ms' worth, so a pause is not followed by a burst:
    // at 960 bytes a second the cap is 19.2, of which 19 may be read. The cap reaches a whole byte
    // only from 50 bytes a second up.
    allowance_ = std::min(
        allowance_ + bytesPerSecond_ * std::chrono::duration<double>(now - allowanceAt_).count(),
        bytesPerSecond_ * 0.02);
    allowanceAt_ = now;
    room = static_cast<std::size_t>(allowance_);
    if (room == 0) {
      // The link carries the next byte a moment later.
      const auto next = std::chrono::duration<double>((1 - allowance_) / bytesPerSecond_);
      const auto pause =
          std::min<Clock::duration>(std::chrono::duration_cast<Clock::duration>(next), until - now);
      if (pause > pause.zero())
        ::usleep(static_cast<useconds_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(pause).count() + 1));
      return true;
    }
  }
  pollfd ready{output_, POLLIN, 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
  // The time left is cut to whole milliseconds, so 1 is added to keep the loop from spinning
  // through the last fraction.
  if (::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)) + 1) <= 0) return true;
  char chunk[65536];
  const ssize_t n = ::read(output_, chunk, std::min(room, sizeof chunk));
  if (n <= 0) return false;
  if (bytesPerSecond_ > 0) allowance_ -= static_cast<double>(n);
  bytes_.append(chunk, static_cast<std::size_t>(n));
  screen_->feed(std::string_view(chunk, static_cast<std::size_t>(n)));
  lastRead_ = Clock::now();
  pieces_.push_back({lastRead_, bytes_.size()});
  return true;
}

std::vector<CallerSession::Clock::time_point> CallerSession::showings(std::string_view text,
                                                                      std::size_t from) const {
  std::vector<Clock::time_point> times;
  std::size_t piece = 0;
  // Each match is timed by the piece holding its first byte: with pieces ending at 100 and 250, a
  // match at byte 100 belongs to the second. Matches only move forward, so piece never goes back.
  // text must not be empty, as that also matches past the last piece.
  for (std::size_t at = bytes_.find(text, from); at != std::string::npos;
       at = bytes_.find(text, at + 1)) {
    while (pieces_[piece].end <= at) ++piece;
    times.push_back(pieces_[piece].came);
  }
  return times;
}

bool CallerSession::readUntil(const std::function<bool(const ScreenModel&)>& until,
                              Clock::duration limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    const std::size_t before = bytes_.size();
    if (!readSome(end)) return false;
    // Tested only when bytes came, so a screen that already fits is not noticed until then.
    if (until && bytes_.size() != before && until(*screen_)) return true;
  }
  return !until;
}

bool CallerSession::readUntilQuiet(Clock::duration quiet, Clock::duration limit) {
  const Clock::time_point end = Clock::now() + limit;
  const Clock::time_point from = Clock::now();
  while (Clock::now() < end) {
    // Silence before the call does not count towards quiet.
    const Clock::time_point last = std::max(lastRead_, from);
    if (Clock::now() - last >= quiet) return true;
    if (!readSome(std::min(end, last + quiet))) return false;
  }
  return false;
}

ScreenGrid CallerSession::grid() const {
  ScreenGrid grid;
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      const ScreenCell cell = screen_->cell(column, row);
      grid.at(column, row) = Cell{cell.cp437, cell.attribute()};
    }
  }
  return grid;
}

const char* charsetName(Charset charset) {
  return charset == Charset::utf8 ? "utf8" : "cp437";
}

bool sameCharacters(const ScreenGrid& a, const ScreenGrid& b) {
  return std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(),
                    [](const Cell& x, const Cell& y) { return x.character == y.character; });
}

namespace {

std::size_t digits(int n) {
  return std::to_string(n).size();
}

// "ESC [ row ; column H", the short forms for column 1 and the top left.
std::size_t absoluteMove(int column, int row) {
  if (column == 1 && row == 1) return 3;
  // Row 5, column 12 takes 3 + 1 + 1 + 2 = 7 bytes.
  return 3 + digits(row) + (column == 1 ? 0 : 1 + digits(column));
}

// SGR bytes from `from` (nothing: not known) to `to`: a reset and every parameter, or, when
// neither bright nor blink goes off, only what changed.
std::size_t colourChange(std::optional<std::uint8_t> from, std::uint8_t to) {
  if (from == to) return 0;
  const bool bright = to & 0x08, blink = to & 0x80;
  std::size_t parameters = 0, bytes = 0;
  auto add = [&](std::size_t length) {
    ++parameters;
    bytes += length;
  };
  const bool reset = !from || ((*from & 0x08) && !bright) || ((*from & 0x80) && !blink);
  // From an unknown colour to 0x1F, parameters of 1, 1, 2, 2 and 2 bytes, 4 separators and 3 fixed
  // bytes make 15.
  if (reset) {
    add(1);
    if (bright) add(1);
    if (blink) add(1);
    add(2);
    if (bright) add(2);
    add(2);
  } else {
    if (bright && !(*from & 0x08)) add(1);
    if (blink && !(*from & 0x80)) add(1);
    if ((to & 0x07) != (*from & 0x07)) {
      add(2);
      if (bright) add(2);
    } else if (bright && !(*from & 0x08)) {
      add(2);
    }
    if ((to & 0x70) != (*from & 0x70)) add(2);
  }
  // parameters is at least 1 here, since each bit that can differ adds one; 0x07 to 0x0F takes 3 +
  // 3 + 1 = 7.
  return 3 + bytes + (parameters - 1);
}

}  // namespace

std::size_t lowerBound(const ScreenGrid& before, const ScreenGrid& after, Charset charset) {
  std::size_t bytes = 0;
  std::optional<std::uint8_t> colour;
  std::optional<std::pair<int, int>> cursor;  // after the last changed cell
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      const Cell& cell = after.at(column, row);
      if (cell == before.at(column, row)) continue;
      if (cursor != std::pair{column, row}) {
        std::size_t move = absoluteMove(column, row);
        if (cursor && cursor->second == row) {
          // The scan runs left to right, so right is at least 1. From column 6 to 10 on row 12,
          // moving right takes 4 bytes against 8.
          const int right = column - cursor->first;
          move = std::min<std::size_t>(move, right == 1 ? 3 : 3 + digits(right));
        }
        bytes += move;
      }
      bytes += colourChange(colour, cell.attribute);
      colour = cell.attribute;
      bytes += charset == Charset::utf8 ? cp437ToUtf8(cell.character).size() : 1;
      // Past the last column this matches no cell, so a change on the next row pays for a move.
      cursor = std::pair{column + 1, row};
    }
  }
  return bytes;
}

}  // namespace vantrel::bench
