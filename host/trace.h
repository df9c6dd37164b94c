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

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// `text` in the trace's quoted form, quotes included.
std::string quoteTraceString(std::string_view text);

// Where trace lines go: a file, where each line is on disk as the operation happens so
// that a run ended any way leaves a whole trace, and/or a list kept for tests.
class TraceSink {
 public:
  TraceSink() = default;
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;
  ~TraceSink();

  // Returns false when the file cannot be created.
  bool openFile(const std::filesystem::path& path);
  void keepLines() { keepLines_ = true; }

  void write(std::string line);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  int fd_ = -1;
  bool keepLines_ = false;
  std::vector<std::string> lines_;
};

}  // namespace vantrel
