// Which character set a run sends its code page 437 text in, when --charset does not say
// (auto). A door gets code page 437: the BBS packages that translate for a caller's UTF-8
// terminal expect it, and would turn UTF-8 into garbage by translating it a second time. At
// a console the locale says what the terminal reads: UTF-8 when its character set is UTF-8,
// and also when no locale is set at all (the C or POSIX locale of a container, cron or
// `env -i`, in front of which nearly every terminal today reads UTF-8); code page 437 (a
// terminal program with a PC font) when the locale names another character set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/screen/charset.h"

namespace vantrel {

// The console's locale as the environment names it.
struct ConsoleLocale {
  std::string name;     // LC_ALL, else LC_CTYPE, else LANG; empty when none is set
  std::string codeset;  // its character set ("UTF-8", ...); empty when the locale is unknown
};

// `given` is --charset (nothing for auto); `door` says a drop file, --socket or --connect
// was given.
Charset chooseCharset(std::optional<Charset> given, bool door, const ConsoleLocale& locale);

// The locale the environment (LC_ALL, LC_CTYPE, LANG) names; the process's own locale is
// left alone.
ConsoleLocale environmentLocale();

}  // namespace vantrel
