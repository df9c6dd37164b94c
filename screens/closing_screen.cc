/*
 * Strings together the shared prompts and the wipe; the pulsing prompt is an extra first round.
 */
#include "screens/closing_screen.h"

#include <algorithm>

#include "screens/prompts.h"

namespace vantrel {

void showClosingScreen(HostServices& host, const ListConfig& config, std::string_view text,
                       std::int16_t column, std::int16_t row) {
  // There is no limit at the top: -3 stays -3.
  row = std::min<std::int16_t>(row, 22);
  if (config.delay > 0) {
    animatedPrompt(host, text, column, row, config.delay);
    wipeScreen(host);
  }
  staticPrompt(host, text, column, row);
  wipeScreen(host);
}

}  // namespace vantrel
