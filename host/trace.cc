#include "host/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {

std::string quoteTraceString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    }
  }
  quoted += '"';
  return quoted;
}

TraceSink::~TraceSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool TraceSink::openFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void TraceSink::write(std::string line) {
  line += '\n';
  if (fd_ >= 0) {
    std::size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  if (keepLines_) {
    line.pop_back();
    lines_.push_back(std::move(line));
  }
}

}  // namespace vantrel
