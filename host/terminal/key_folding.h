// The keys a caller's bytes stand for. Callers' programs send Enter in three ways: a
// terminal in raw mode sends CR, a telnet client CR LF or CR NUL, and some send LF alone.
// Each is one Enter (13) here, so that a prompt that any key ends is not ended a second
// time by the byte after the CR. NUL bytes (padding, and the second byte of CR NUL) are
// never keys.
//
// The folding is kept across reads: a CR at the end of one read and a LF at the start of
// the next are one Enter.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class KeyFolding {
 public:
  // Appends the keys that `bytes` stand for to `keys`.
  void fold(std::string_view bytes, std::string& keys);

 private:
  bool afterCr_ = false;  // the last byte folded was a CR
};

}  // namespace vantrel
