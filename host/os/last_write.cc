#include "host/os/last_write.h"

#include <atomic>
#include <cerrno>

namespace vantrel {
namespace {

std::atomic<LastWrite> gLastWrite{nullptr};
static_assert(std::atomic<LastWrite>::is_always_lock_free);

}  // namespace

void setLastWrite(LastWrite write) {
  gLastWrite.store(write);
}

void writeLastWrite() {
  const int savedErrno = errno;
  if (LastWrite write = gLastWrite.load()) write();
  errno = savedErrno;
}

}  // namespace vantrel
