/*
 * Starts from the defaults, lets the INI value replace the count, then applies the arguments in
 * order, so the command line has the last word.
 */
#include "run/scan_options.h"

#include "config/leading_number.h"

namespace vantrel {

ScanOptions resolveOptions(std::int16_t entries, std::span<const std::string> arguments) {
  ScanOptions options;
  if (entries != 0 && entries < 250) options.count = entries;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) continue;
    if (argument[0] >= '0' && argument[0] <= '9') {
      options.count = leadingNumber(argument);
    } else if (argument[0] == '/' && argument.size() > 1) {
      if (argument[1] == 'H') {
        options.useAlias = true;
      } else if (argument[1] == 'N' && argument.size() > 3) {
        // More than three characters leave at least one after substr(3): "/N:3" passes on "3".
        options.nodeFilter = leadingNumber(std::string_view(argument).substr(3));
      }
    }
  }
  return options;
}

}  // namespace vantrel
