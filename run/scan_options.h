// Which callers a run shows, decided from the INI value `entries` and the command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

struct ScanOptions {
  std::int16_t count = 10;      // how many shown records to collect
  bool useAlias = false;        // show each record's alias instead of its name
  std::int16_t nodeFilter = 0;  // only this node's records; 0 keeps every node
};

// `entries` between 1 and 249 sets the count, and so does a negative one; 0 and 250 up
// leave 10. Then each argument after the first, in order: one that starts with a digit
// sets the count to its leading number; "/H..." turns aliases on; "/N" with any third
// character sets the node filter from the fourth character on ("/N=3", "/N:3"). Letters
// are upper case only, anything else is ignored, and later arguments win. Numbers beyond
// the 16-bit range saturate.
ScanOptions resolveOptions(std::int16_t entries, std::span<const std::string> arguments);

}  // namespace vantrel
