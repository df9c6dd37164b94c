// binlog: writes BINLOG.PB files from readable text and lists them as text.
//
//   binlog write LOG [TEXT]    LOG holds exactly the records of TEXT (standard input if none)
//   binlog append LOG [TEXT]   the records of TEXT are added at LOG's end
//   binlog list LOG            LOG's records as text, oldest first
//
// The text form is described in tools/record_text.h.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>

#include "callerlog/caller_record.h"
#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "tools/record_text.h"

namespace {

using namespace vantrel;

int usage() {
  std::fputs("usage: binlog write LOG [TEXT] | binlog append LOG [TEXT] | binlog list LOG\n",
             stderr);
  return 2;
}

// The text at `path`, or standard input when there is none.
OsResult<std::string> readText(const char* path) {
  return path == nullptr ? readAll(STDIN_FILENO) : readWholeFile(path);
}

int failed(const OsError& error) {
  std::fprintf(stderr, "binlog: %s\n", error.message().c_str());
  return 1;
}

int writeLog(const char* log, const char* textPath, bool append) {
  OsResult<std::string> text = readText(textPath);
  if (!text) return failed(text.error());
  auto parsed = parseRecordText(*text);
  if (auto* error = std::get_if<RecordTextError>(&parsed)) {
    std::fprintf(stderr, "binlog: %s: %s\n", textPath ? textPath : "standard input",
                 error->message.c_str());
    return 1;
  }
  OsResult<FileDescriptor> out = openFile(log, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
  if (!out) return failed(out.error());
  std::string bytes = encodeLog(std::get<std::vector<CallerRecord>>(parsed));
  OsStatus written = writeAll(out->get(), bytes);
  if (written.ok()) written = out->close();
  if (!written.ok())
    return failed(OsError{"write", log, written.error().code, written.error().reason});
  return 0;
}

int listLog(const char* log) {
  OsResult<std::string> bytes = readWholeFile(log);
  if (!bytes) return failed(bytes.error());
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
