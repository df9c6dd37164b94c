// binlog: writes BINLOG.PB files from readable text and lists them as text.
//
//   binlog write LOG [TEXT]    LOG holds exactly the records of TEXT (standard input if none)
//   binlog append LOG [TEXT]   the records of TEXT are added at LOG's end
//   binlog list LOG            LOG's records as text, oldest first
//
// The text form is described in tools/record_text.h.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>

#include "callerlog/caller_record.h"
#include "tools/record_text.h"

namespace {

using namespace vantrel;

int usage() {
  std::fputs("usage: binlog write LOG [TEXT] | binlog append LOG [TEXT] | binlog list LOG\n",
             stderr);
  return 2;
}

std::optional<std::string> readAll(const char* path) {
  std::ostringstream text;
  if (path == nullptr) {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  text << file.rdbuf();
  return text.str();
}

int writeLog(const char* log, const char* textPath, bool append) {
  std::optional<std::string> text = readAll(textPath);
  if (!text) {
    std::fprintf(stderr, "binlog: cannot read %s\n", textPath);
    return 1;
  }
  auto parsed = parseRecordText(*text);
  if (auto* error = std::get_if<RecordTextError>(&parsed)) {
    std::fprintf(stderr, "binlog: %s: %s\n", textPath ? textPath : "standard input",
                 error->message.c_str());
    return 1;
  }
  std::ofstream out(log, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  std::string bytes = encodeLog(std::get<std::vector<CallerRecord>>(parsed));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "binlog: cannot write %s\n", log);
    return 1;
  }
  return 0;
}

int listLog(const char* log) {
  std::optional<std::string> bytes = readAll(log);
  if (!bytes) {
    std::fprintf(stderr, "binlog: cannot read %s\n", log);
    return 1;
  }
  std::printf("# day month login logout node baud flags name alias\n");
  std::size_t whole = bytes->size() / kCallerRecordSize;
  for (std::size_t i = 0; i < whole; ++i) {
    auto record = decodeCallerRecord(std::as_bytes(
        std::span<const char>(bytes->data() + i * kCallerRecordSize, kCallerRecordSize)));
    std::printf("%s\n", formatRecordLine(record).c_str());
  }
  if (std::size_t rest = bytes->size() % kCallerRecordSize) {
    std::printf("# and %zu bytes of a partial record\n", rest);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  const char* text = argc > 3 ? argv[3] : nullptr;
  if (command == "write" && argc <= 4) return writeLog(argv[2], text, false);
  if (command == "append" && argc <= 4) return writeLog(argv[2], text, true);
  if (command == "list" && argc == 3) return listLog(argv[2]);
  return usage();
}
