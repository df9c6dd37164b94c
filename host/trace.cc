/*
 * Turns arbitrary bytes into printable quoted text and passes finished lines to a file, a kept
 * list, both or neither. Quoting keeps no state; the sink takes each line as it comes, without
 * quoting or checking it.
 */
#include "host/trace.h"

namespace vantrel {

void appendTraceString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  while (!text.empty()) {
    // The bytes that stand as themselves go in one piece.
    std::size_t plain = 0;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') break;
      ++plain;
    }
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    // Unsigned, so that 0xE9 picks digits 14 and 9; a negative char would index before kHex.
    const auto byte = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else {
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
      out.append(escaped, sizeof escaped);
    }
  }
  out += '"';
}

std::string quoteTraceString(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  appendTraceString(quoted, text);
  return quoted;
}

TraceSink::TraceSink() = default;
TraceSink::~TraceSink() = default;

bool TraceSink::openFile(const std::filesystem::path& path) {
  // A null result also replaces a file opened before, so lines then reach only the kept list, if
  // that is on.
  file_ = TraceFile::open(path);
  return file_ != nullptr;
}

void TraceSink::write(std::string_view line) {
  if (file_) file_->appendLine(line);
  if (keepLines_) lines_.emplace_back(line);
}

void TraceSink::flush() {
  if (file_) file_->flush();
}

}  // namespace vantrel
