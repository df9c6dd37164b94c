// The caller's connection: the descriptors a run reads the caller's keys from and writes the
// caller's screen to, in one of two forms:
//  - raw: a terminal (a local console, or the pseudo-terminal a BBS gives a door), a pipe,
//    or a socket on which the BBS deals with telnet itself; bytes go out and come in as
//    they are;
//  - telnet: a raw telnet socket that a BBS hands over or that the door connects to; the
//    telnet commands are taken out of the input and every 0xFF sent is doubled
//    (host/terminal/telnet_codec.h).
// Either way the input is folded into keys (host/terminal/key_folding.h): CR LF, CR NUL and
// LF alone are each one Enter, NUL is never a key.
//
// Output is queued and written without ever blocking the process: writeSome() writes what
// fits now, and flush() waits for room, at most until no byte has gone out for kStallLimit
// (a caller's program that stopped reading: a dead peer, a frozen terminal), or until the
// caller of flush says stop (a hang-up signal came). A blocking write could hang the run for
// ever. A host that writes as the link takes it (and holds new output back while the link
// still carries the old) asks stalled() instead: output that waits to go, in the queue or
// on the link, and made no progress for kStallLimit. To write without blocking, a socket is
// sent to with MSG_DONTWAIT; a terminal or pipe is opened a second time, non-blocking, so
// that the flags of the descriptor the run was handed (which the shell and the BBS share)
// never change; when that fails the descriptor itself is made non-blocking for the
// connection's life.
//
// What the caller's side sent before the connection first reads or writes (the Enter after
// the board's menu choice, which some boards pass on to the door) was meant for the board,
// not for a page the caller has not seen yet: it is read and dropped then, up to
// kMostTypeAhead bytes, through the telnet decoder and the Enter folding, so that a telnet
// command or a CR LF split across that moment is finished as it would be otherwise.
//
// The connection is gone once the input ended, a read or write failed (a reset, EPIPE, EIO)
// or flush() gave up; nothing more is sent on it then, and what was queued is dropped.
//
// The connection never changes a terminal's mode (host/terminal/terminal_mode.h does that,
// and only for a raw connection on a terminal).
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/os/file_descriptor.h"
#include "host/os/link_io.h"
#include "host/terminal/key_folding.h"
#include "host/terminal/telnet_codec.h"

namespace vantrel {

// A wait of `duration` as ppoll takes it; a duration already past is no wait.
timespec toTimespec(std::chrono::steady_clock::duration duration);

class CallerConnection {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Protocol { raw, telnet };

  // No byte going out for this long means the caller's side stopped reading.
  static constexpr std::chrono::seconds kStallLimit{1};
  // The most type-ahead dropped at the start: a caller's side that never stops sending
  // cannot hold the run up.
  static constexpr std::size_t kMostTypeAhead = 64 * 1024;

  // The caller on `input` and `output`, which stay open when the connection goes (they may
  // be one descriptor).
  CallerConnection(int input, int output, Protocol protocol);
  CallerConnection(const CallerConnection&) = delete;
  CallerConnection& operator=(const CallerConnection&) = delete;
  ~CallerConnection();

  Protocol protocol() const { return protocol_; }
  int inputFd() const { return input_; }
  // The descriptor the run was handed for output (its size and terminal-ness are asked of it).
  int outputFd() const { return output_; }
  // The descriptor bytes are written to: outputFd(), or its second, non-blocking opening.
  int writeFd() const { return writeFd_; }
  bool gone() const { return gone_; }
  // What a telnet client said of its window (host/terminal/telnet_codec.h): the last size
  // it sent, and whether it refused to say.
  std::optional<WindowSize> windowSize() const { return telnet_.windowSize; }
  bool windowSizeRefused() const { return telnet_.windowSizeRefused; }
  // True once after each size that came.
  bool takeWindowSizeChange() { return std::exchange(telnet_.windowSizeChanged, false); }

  // Reads what has come and appends its keys to `keys`. Call it when inputFd() is readable
  // (it may wait otherwise). Returns false when the caller is gone: the input ended, or a
  // read failed for another reason than an interruption.
  bool read(std::string& keys);

  // Queues `bytes` to be sent (nothing once the connection is gone).
  void send(std::string_view bytes);
  // Queues a telnet command as it is, its IAC not doubled (on a telnet connection only).
  void sendCommand(std::string_view command);
  std::size_t pendingBytes() const { return pending_.size() - sent_; }

  enum class WriteResult { wrote, blocked, gone };
  // Writes what of the queue fits now, without waiting: `wrote` when bytes went out (the
  // queue may still hold more), `blocked` when none could, `gone` when the write failed.
  WriteResult writeSome();
  // True when the output can take bytes now (or writing would fail at once).
  bool writableNow() const;
  // Waits until the output can take bytes, `wakeFd` (when not -1) is readable, or
  // `deadline` passes. True when the output can take bytes.
  bool waitWritable(std::optional<Clock::time_point> deadline, int wakeFd = -1) const;
  // The bytes written that the link has not carried yet, where the system tells (a socket's
  // send queue, a terminal's output queue, what a pipe's reader has not read); 0 otherwise.
  std::size_t onTheLink() const;
  // True when output waits to go (queued, or on the link while `moreToSend` says the host
  // holds newer output back for it) and none of it went for kStallLimit up to `now`.
  bool stalled(Clock::time_point now, bool moreToSend);

  enum class FlushResult { written, stalled, stopped, gone };
  // Writes the whole queue, waiting for room. Ends early, dropping what is left, when no
  // byte went out for kStallLimit or `deadline` passed (stalled), when `stop` says so
  // (stopped; it is asked whenever `wakeFd` is readable and must empty it), or when a
  // write fails (gone). After any of these the connection is gone.
  FlushResult flush(int wakeFd, const std::function<bool()>& stop,
                    std::optional<Clock::time_point> deadline = std::nullopt);

  // Forgets what is queued and not yet written (it is out of date).
  void discardPending();
  // Forgets what is queued and sends nothing more: the caller has gone.
  void hangUp();

 private:
  void openOutput();
  // Drops what the caller's side had sent before the first read or write, once.
  void dropTypeAhead();
  // What the input holds now, never waiting.
  OsResult<Transfer> readPart(std::span<char> into);
  // `got` as keys, added to `keys`: telnet's commands taken out, Enter folded.
  void takeKeys(std::string_view got, std::string& keys);
  // Starts the queue afresh when all of it was sent.
  void startQueueIfSent();
  OsResult<Transfer> writePart(std::string_view bytes);

  int input_;
  int output_;
  Protocol protocol_;
  bool inputIsSocket_ = false;
  bool outputIsSocket_ = false;
  FileDescriptor ownOutput_;         // the output opened again, non-blocking
  std::optional<int> restoreFlags_;  // the output's flags, when they had to be changed
  int writeFd_ = -1;                 // where bytes are written
  TelnetDecoder telnet_;
  KeyFolding folding_;
  std::string pending_;  // queued bytes, on the wire's form; the first sent_ have gone out
  std::size_t sent_ = 0;
  bool gone_ = false;
  bool started_ = false;                           // the type-ahead has been dropped
  std::optional<Clock::time_point> waitingSince_;  // output waits and made no progress since
  std::size_t linkBefore_ = 0;                     // onTheLink() when stalled() last looked
};

}  // namespace vantrel
