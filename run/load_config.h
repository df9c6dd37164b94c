// The run's settings: VANTREL.INI read once at the start, or the end of the run.
#pragma once

#include "config/list_config.h"
#include "host/host_services.h"

namespace vantrel {

// The settings of VANTREL.INI (config/list_config.h). When a mandatory key is missing the
// run ends on error screen 001, which names the first.
ListConfig loadConfig(HostServices& host);

}  // namespace vantrel
