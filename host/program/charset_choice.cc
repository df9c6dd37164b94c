#include "host/program/charset_choice.h"

#include <langinfo.h>
#include <locale.h>

namespace vantrel {

Charset chooseCharset(std::optional<Charset> given, bool door, std::string_view localeCodeset) {
  if (given) return *given;
  if (door) return Charset::cp437;
  return localeCodeset == "UTF-8" ? Charset::utf8 : Charset::cp437;
}

std::string environmentCodeset() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "";
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  return codeset;
}

}  // namespace vantrel
