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

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/trace_file.h"

namespace vantrel {

// `text` in the trace's quoted form, quotes included.
std::string quoteTraceString(std::string_view text);
// Appends `text` in the trace's quoted form to `out`.
void appendTraceString(std::string& out, std::string_view text);

// Where trace lines go: a file (host/trace_file.h), and/or a list kept for tests.
class TraceSink {
 public:
  TraceSink();
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;
  ~TraceSink();

  // Returns false when the file cannot be created.
  bool openFile(const std::filesystem::path& path);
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
