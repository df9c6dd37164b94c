// The plug-in's own files: the call log it reads and the node activity file it writes. These
// are the only places where the plug-in reaches the operating system itself; everything else
// goes through the host. Paths are the plug-in's DOS-style paths (host/dos_path.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// A file opened for reading, read at offsets. Never written, moved, truncated or locked.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  virtual ~ReadOnlyFile() = default;

  // The length of the file when it was asked.
  virtual std::uint64_t size() const = 0;
  // Reads up to into.size() bytes at `offset`; returns how many were read. Fewer than asked
  // means the file ends there (or could not be read further).
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const = 0;
  // A hint that [offset, offset + length) will be read soon, its end first. May do nothing.
  virtual void willNeed(std::uint64_t /*offset*/, std::uint64_t /*length*/) const {}
  // How many read calls reached the operating system so far.
  virtual std::uint64_t readCalls() const = 0;
};

// Opens `dosPath` read-only, sharing with every other reader and writer (appends by other
// nodes go on during the read). Returns nothing when the file cannot be opened or is not a
// regular file.
std::unique_ptr<ReadOnlyFile> openForReading(std::string_view dosPath);

// Bytes in memory, read through the same interface.
class MemoryFile final : public ReadOnlyFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const override;
  std::uint64_t readCalls() const override { return readCalls_; }

 private:
  std::string bytes_;
  mutable std::uint64_t readCalls_ = 0;
};

// Makes `dosPath` hold `content`, byte for byte, and nothing else: whole, or (returning
// false) not touched at all, as host/os/file_io.h's replaceWholeFile. A symbolic link or a
// pipe in the file's place is replaced, never followed or opened; a directory there, a
// read-only file or directory or a full disk leave everything as it was, and a line to the
// operator says so (reportFileTroubleTo).
bool writeWholeFile(std::string_view dosPath, std::string_view content);

// Where the file layer tells the operator of a file it left as it was: one line of text,
// without the program's name. Until a host sets its own, the line goes to standard error
// (host/os/message.h); a host that holds its messages while the caller's terminal is in use
// and copies them into its log sets it to its own way of saying them.
void reportFileTroubleTo(std::function<void(const std::string&)> say);

}  // namespace vantrel
