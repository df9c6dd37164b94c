// The host's side of a run: start the plug-in and take control back however it ends.
#pragma once

#include <memory_resource>
#include <span>
#include <string>

#include "host/host_services.h"

namespace vantrel {

// Runs the plug-in on `host` with `arguments` (the first entry is the program's name) and
// returns how the run ended: by returnToHost, or by the caller hanging up.
RunEnded::Why runHosted(HostServices& host, std::span<const std::string> arguments,
                        std::pmr::memory_resource* memory = std::pmr::get_default_resource());

}  // namespace vantrel
