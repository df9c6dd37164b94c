// How code page 437 text reaches the terminal: as UTF-8, or byte for byte for terminal
// programs with a code page 437 font.
#pragma once

namespace vantrel {

enum class Charset { utf8, cp437 };

}  // namespace vantrel
