#include "host/terminal/key_folding.h"

namespace vantrel {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';

}  // namespace

void KeyFolding::fold(std::string_view bytes, std::string& keys) {
  for (char byte : bytes) {
    const bool afterCr = afterCr_;
    afterCr_ = byte == kCr;
    if (byte == kNul) continue;
    if (byte == kLf) {
      if (!afterCr) keys += kCr;  // LF alone is Enter; after a CR it is part of that Enter
      continue;
    }
    keys += byte;
  }
}

}  // namespace vantrel
