// USERDOES.<node>: the host's note of what the caller on a node is doing, a small text file
// per node in the system directory. Written at the start of every run and left in place.
#pragma once

#include <string_view>

#include "host/host_services.h"

namespace vantrel {

inline constexpr std::string_view kActivityText = "Using Vantrel V3.00 by Orlesk";

// Creates or empties the node's activity file and writes `activityText`, then, when
// `detail` is not empty, a DOS line end (CR LF) and `detail`. Nothing follows the last
// line. A file that cannot be written is passed over.
void writeActivityFile(const HostValues& values, std::string_view activityText,
                       std::string_view detail);

}  // namespace vantrel
