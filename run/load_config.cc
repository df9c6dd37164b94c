/*
 * Unpacks what readListConfig() yields: a MissingKey goes to screen 001, which never returns, so
 * std::get finds the settings.
 */
#include "run/load_config.h"

#include "run/error_screen.h"

namespace vantrel {

ListConfig loadConfig(HostServices& host) {
  std::variant<ListConfig, MissingKey> read = readListConfig(host);
  if (auto* missing = std::get_if<MissingKey>(&read)) {
    showMissingKeyScreen(host, missing->errorName);
  }
  return std::get<ListConfig>(std::move(read));
}

}  // namespace vantrel
