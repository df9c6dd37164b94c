// The plug-in's entry point.
#pragma once

#include <memory_resource>
#include <span>
#include <string>

#include "host/host_services.h"

namespace vantrel {

// One run for one caller: note the node's activity, announce the plug-in, read the layout,
// decide which callers to show, collect them from BINLOG.PB, show them page by page, close,
// and return to the host. `arguments` is the command line; its first entry (the program's
// name) is skipped. The record buffer comes from `memory`. Every way out ends in
// host.returnToHost() (or in a hang-up the host noticed), so this never returns normally.
[[noreturn]] void runPlugin(HostServices& host, std::span<const std::string> arguments,
                            std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// The announcement sent to the host at every start.
extern const std::string_view kAnnouncement;

}  // namespace vantrel
