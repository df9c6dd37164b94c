/*
 * Settles the character set by the first rule that decides: the option given, then a door, then
 * the locale. environmentLocale gathers the name and codeset that chooseCharset weighs, so the
 * choice itself reads no environment.
 */
#include "host/program/charset_choice.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "host/dos_path.h"

namespace vantrel {
namespace {

// Whether a locale's name says UTF-8 in its character set part ("de_DE.utf8@euro").
bool namesUtf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view charset = name.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));
  return equalIgnoringCase(charset, "UTF-8") || equalIgnoringCase(charset, "utf8");
}

}  // namespace

Charset chooseCharset(std::optional<Charset> given, bool door, const ConsoleLocale& locale) {
  if (given) return *given;
  if (door) return Charset::cp437;
  // Asked before the codeset, since the C locale reports an ASCII one and would otherwise end as
  // code page 437.
  if (locale.name.empty() || locale.name == "C" || locale.name == "POSIX") return Charset::utf8;
  if (locale.codeset == "UTF-8") return Charset::utf8;
  // A locale that is not installed says nothing of itself but its name.
  if (locale.codeset.empty() && namesUtf8(locale.name)) return Charset::utf8;
  return Charset::cp437;
}

ConsoleLocale environmentLocale() {
  ConsoleLocale locale;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as unset, so the next one is asked.
    if (value != nullptr && *value != '\0') {
      locale.name = value;
      break;
    }
  }
  locale_t named = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (named == static_cast<locale_t>(0)) return locale;
  // Copied before freelocale, which may invalidate the returned text.
  locale.codeset = ::nl_langinfo_l(CODESET, named);
  ::freelocale(named);
  return locale;
}

}  // namespace vantrel
