#include "host/plugin_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/dos_path.h"
#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "host/os/message.h"

namespace vantrel {
namespace {

class PosixReadOnlyFile final : public ReadOnlyFile {
 public:
  PosixReadOnlyFile(FileDescriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const override {
    std::size_t done = 0;
    while (done < into.size()) {
      ++readCalls_;
      OsResult<std::size_t> n = readSomeAt(fd_.get(), offset + done, into.subspan(done));
      if (!n || *n == 0) break;
      done += *n;
    }
    return done;
  }

  // Advice makes the kernel walk every page of the range even when all of them are cached,
  // at a sixth of what reading them costs; so a range that looks cached is left alone.
  // Otherwise the range is asked for in pieces from its end, so that what is read first
  // comes first.
  void willNeed(std::uint64_t offset, std::uint64_t length) const override {
    if (length == 0 || looksCached(offset, length)) return;
    constexpr std::uint64_t kPiece = 512 * 1024;
    for (std::uint64_t end = offset + length; end > offset;) {
      const std::uint64_t from = end - std::min(kPiece, end - offset);
      ::posix_fadvise(fd_.get(), static_cast<off_t>(from), static_cast<off_t>(end - from),
                      POSIX_FADV_WILLNEED);
      end = from;
    }
  }

  std::uint64_t readCalls() const override { return readCalls_; }

 private:
  // Whether the first, middle and last pages of the range are in the page cache. Asks
  // without reading, through a mapping of the whole file that is never touched.
  bool looksCached(std::uint64_t offset, std::uint64_t length) const {
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (!unread_.map(fd_.get(), size_) || offset + length > size_) return false;
    const std::uint64_t last = offset + length - 1;
    for (std::uint64_t at : {offset, offset + (last - offset) / 2, last}) {
      unsigned char resident = 0;
      if (::mincore(unread_.bytes + at / page * page, 1, &resident) != 0 || (resident & 1) == 0) {
        return false;
      }
    }
    return true;
  }

  // The file mapped for looksCached, from its first use to the file's close.
  struct UnreadMapping {
    char* bytes = nullptr;
    std::uint64_t size = 0;
    bool failed = false;
    UnreadMapping() = default;
    UnreadMapping(const UnreadMapping&) = delete;
    UnreadMapping& operator=(const UnreadMapping&) = delete;
    ~UnreadMapping() {
      if (bytes != nullptr) ::munmap(bytes, size);
    }
    bool map(int fd, std::uint64_t fileSize) {
      if (bytes == nullptr && !failed && fileSize > 0) {
        void* mapped = ::mmap(nullptr, fileSize, PROT_READ, MAP_SHARED, fd, 0);
        failed = mapped == MAP_FAILED;
        if (!failed) {
          bytes = static_cast<char*>(mapped);
          size = fileSize;
        }
      }
      return bytes != nullptr;
    }
  };

  FileDescriptor fd_;
  std::uint64_t size_;
  mutable std::uint64_t readCalls_ = 0;
  mutable UnreadMapping unread_;
};

}  // namespace

std::unique_ptr<ReadOnlyFile> openForReading(std::string_view dosPath) {
  OsResult<RegularFile> file = openRegular(mapDosPath(dosPath));
  if (!file) return nullptr;
  return std::make_unique<PosixReadOnlyFile>(std::move(file->fd), file->size);
}

std::size_t MemoryFile::readAt(std::uint64_t offset, std::span<std::byte> into) const {
  ++readCalls_;
  if (offset >= bytes_.size()) return 0;
  std::size_t n = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
  std::memcpy(into.data(), bytes_.data() + offset, n);
  return n;
}

namespace {

std::function<void(const std::string&)>& fileTrouble() {
  static std::function<void(const std::string&)> say = [](const std::string& text) {
    writeMessage("vantrel", text);
  };
  return say;
}

}  // namespace

void reportFileTroubleTo(std::function<void(const std::string&)> say) {
  fileTrouble() = std::move(say);
}

bool writeWholeFile(std::string_view dosPath, std::string_view content) {
  // The plug-in passes over a file it cannot write; the host tells the sysop.
  OsStatus written = replaceWholeFile(mapDosPath(dosPath), content);
  if (!written) fileTrouble()(written.error().message() + "; the file was left as it was");
  return written.ok();
}

}  // namespace vantrel
