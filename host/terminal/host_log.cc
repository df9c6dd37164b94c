#include "host/terminal/host_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/screen/cp437_text.h"
#include "host/os/file_descriptor.h"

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

bool appendToHostLog(const std::filesystem::path& path, std::string_view line) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!file.valid()) return false;
  bool written = true;
  while (!line.empty()) {
    ssize_t n = ::write(file.get(), line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return file.close() && written;
}

}  // namespace vantrel
