// The trace of a run: one line per host operation, in call order, in a fixed format that
// tools outside the project read.
//
//   printText "TEXT"                         the bytes shown, after formatting
//   putChar 0xHH
//   gotoXY COL ROW
//   setColor 0xHH
//   clearToEol
//   pollKey KEY                              the code returned, 0 for none
//   waitKey KEY
//   delayMs MS
//   showScreenFile "NAME" "TEXT"
//   readIniValue "PATH" "KEY" ROOM "VALUE"   key found
//   readIniValue "PATH" "KEY" ROOM missing   key not found
//   notifyHost CODE "TEXT"
//   returnToHost
//   hangup                                   instead of the call that noticed the hang-up
//
// A string stands in double quotes: bytes 0x20..0x7E as themselves except `"` and `\`,
// written \" and \\; every other byte as \xHH in upper-case hex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/trace/trace_file.h"

namespace vantrel {

// `text` in the trace's quoted form, quotes included.
std::string quoteTraceString(std::string_view text);

// A trace line being made, in a buffer kept from line to line: a run makes ten thousand of
// them, and making each as a string of its own would be a good part of what a run costs.
class TraceLine {
 public:
  // Starts a new line with `word`.
  TraceLine& start(std::string_view word);
  TraceLine& word(std::string_view word);    // a space, then `word`
  TraceLine& quoted(std::string_view text);  // a space, then `text` in quoted form
  TraceLine& number(long long value);        // a space, then the decimal number
  TraceLine& hexByte(std::uint8_t value);    // a space, then 0xHH
  std::string_view text() const { return {buffer_.data(), size_}; }

 private:
  char* room(std::size_t bytes);  // where the next `bytes` bytes go

  std::string buffer_;
  std::size_t size_ = 0;
};

// Where trace lines go: a file (host/trace/trace_file.h), and/or a list kept for tests.
class TraceSink {
 public:
  TraceSink();
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;
  ~TraceSink();

  // Creates or empties the trace file at `path`; lines go there from now on.
  OsStatus openFile(const std::filesystem::path& path);
  void keepLines() { keepLines_ = true; }
  // Whether lines go anywhere; a host may skip making them when not.
  bool active() const { return file_ != nullptr || keepLines_; }

  // One line, without its line end.
  void write(std::string_view line);
  // Every line written so far is in the file when this returns. For a host about to wait.
  void flush();
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::unique_ptr<TraceFile> file_;
  bool keepLines_ = false;
  std::vector<std::string> lines_;
};

}  // namespace vantrel
