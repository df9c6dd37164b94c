/*
 * Formats a printf-style message and hands the finished bytes to the host's printText in a single
 * call, from the stack when they fit and from the heap otherwise.
 */
#include "host/host_services.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vantrel {

void printFormatted(HostServices& host, const char* format, ...) {
  char small[256];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // Measuring uses up `args`, so the second pass needs its own copy.
  va_copy(again, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    return;
  }
  // 255 bytes still fit; 256 would lose the last one to the terminator.
  if (static_cast<std::size_t>(needed) < sizeof small) {
    va_end(again);
    host.printText(std::string_view(small, static_cast<std::size_t>(needed)));
    return;
  }
  std::vector<char> large(static_cast<std::size_t>(needed) + 1);
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  host.printText(std::string_view(large.data(), static_cast<std::size_t>(needed)));
}

}  // namespace vantrel
