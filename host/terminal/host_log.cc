#include "host/terminal/host_log.h"

#include <fcntl.h>

#include <cstdio>

#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "host/screen/cp437_text.h"

namespace vantrel {

std::string hostLogLine(std::time_t when, std::int16_t node, int code, std::string_view text) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char head[128];
  std::snprintf(head, sizeof head, "%s node %d [%d] ", stamp, node, code);
  return head + cp437ToUtf8(text) + "\n";
}

OsStatus appendToHostLog(const std::filesystem::path& path, std::string_view line) {
  // O_NONBLOCK: a named pipe that no one reads fails at once instead of holding the run.
  OsResult<FileDescriptor> file = openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
  if (!file) return file.error();
  OsStatus written = writeAll(file->get(), line);
  OsStatus closed = file->close();
  return written.ok() ? closed : written;
}

}  // namespace vantrel
