// The end of the list: the operator's closing text as a prompt, then the screen wiped.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/list_config.h"
#include "host/host_services.h"

namespace vantrel {

// With config.delay above 0: `text` pulses until Enter, the screen is wiped, then the same
// text stands still in white until any key and the screen is wiped again. Otherwise only
// the still prompt and one wipe. A row of 22 or more becomes 22.
void showClosingScreen(HostServices& host, const ListConfig& config, std::string_view text,
                       std::int16_t column, std::int16_t row);

}  // namespace vantrel
