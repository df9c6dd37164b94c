/*
 * Builds trace lines in one reused buffer and hands finished lines to a file, a kept list or both.
 * start() rewinds the length but keeps the storage; the other calls append at size_, so each line
 * must begin with start(). A view from text() holds only until the line is next changed.
 */
#include "host/trace/trace.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/os/message.h"

namespace vantrel {

namespace {

bool standsAsItself(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

// Writes `text` in quoted form at `out`, which has room for 4 bytes a byte and 2 more.
char* putQuoted(char* out, std::string_view text) {
  *out++ = '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (standsAsItself(byte)) {
      *out++ = c;
    } else if (byte == '"' || byte == '\\') {
      *out++ = '\\';
      *out++ = c;
    } else {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHexDigits[byte >> 4];
      *out++ = kHexDigits[byte & 0x0F];
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

std::string quoteTraceString(std::string_view text) {
  // Sized for the worst case, then cut to what was written: a quote and a newline get 4 * 2 + 2 =
  // 10 bytes and keep 8.
  std::string quoted(4 * text.size() + 2, '\0');
  quoted.resize(static_cast<std::size_t>(putQuoted(quoted.data(), text) - quoted.data()));
  return quoted;
}

char* TraceLine::room(std::size_t bytes) {
  // Growing may move the buffer, so pointers from earlier calls go stale. size_ stays as it is:
  // the caller advances it after writing.
  if (buffer_.size() < size_ + bytes) buffer_.resize(std::max(2 * buffer_.size(), size_ + bytes));
  return buffer_.data() + size_;
}

TraceLine& TraceLine::start(std::string_view word) {
  size_ = 0;
  std::memcpy(room(word.size()), word.data(), word.size());
  size_ = word.size();
  return *this;
}

TraceLine& TraceLine::word(std::string_view word) {
  char* out = room(word.size() + 1);
  *out = ' ';
  std::memcpy(out + 1, word.data(), word.size());
  size_ += word.size() + 1;
  return *this;
}

TraceLine& TraceLine::quoted(std::string_view text) {
  char* out = room(4 * text.size() + 3);
  *out = ' ';
  size_ = static_cast<std::size_t>(putQuoted(out + 1, text) - buffer_.data());
  return *this;
}

TraceLine& TraceLine::number(long long value) {
  // The lowest 64-bit value takes 20 characters with its sign, 21 with the space, so to_chars has
  // room and its error is not checked.
  char* out = room(24);
  *out = ' ';
  size_ = static_cast<std::size_t>(std::to_chars(out + 1, out + 24, value).ptr - buffer_.data());
  return *this;
}

TraceLine& TraceLine::hexByte(std::uint8_t value) {
  char* out = room(5);
  out[0] = ' ';
  out[1] = '0';
  out[2] = 'x';
  out[3] = kHexDigits[value >> 4];
  out[4] = kHexDigits[value & 0x0F];
  size_ += 5;
  return *this;
}

TraceSink::TraceSink() = default;
TraceSink::~TraceSink() = default;

OsStatus TraceSink::openFile(const std::filesystem::path& path) {
  OsResult<std::unique_ptr<TraceFile>> opened = TraceFile::open(path);
  // An earlier file, if there is one, stays in place and goes on receiving lines.
  if (!opened) return opened.error();
  file_ = std::move(*opened);
  return {};
}

void TraceSink::write(std::string_view line) {
  if (file_) file_->appendLine(line);
  if (keepLines_) lines_.emplace_back(line);
}

void TraceSink::flush() {
  if (file_) file_->flush();
}

}  // namespace vantrel
