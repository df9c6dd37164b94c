// Which character set a run sends its code page 437 text in, when --charset does not say
// (auto). A door gets code page 437: the BBS packages that translate for a caller's UTF-8
// terminal expect it, and would turn UTF-8 into garbage by translating it a second time. At
// a console the locale says what the terminal reads: UTF-8 when its character set is UTF-8,
// code page 437 (a terminal program with a PC font) otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/screen/charset.h"

namespace vantrel {

// `given` is --charset (nothing for auto); `door` says a drop file, --socket or --connect
// was given; `localeCodeset` is the console locale's character set ("UTF-8", ...).
Charset chooseCharset(std::optional<Charset> given, bool door, std::string_view localeCodeset);

// The character set of the locale the environment (LC_ALL, LC_CTYPE, LANG) names; the
// process's own locale is left alone. Empty when the locale is unknown.
std::string environmentCodeset();

}  // namespace vantrel
