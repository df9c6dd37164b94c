// Numbers from the INI file and the command line, read the way a C library's atoi reads
// them: optional blanks, an optional sign, decimal digits; anything else ends the number and
// no digits give 0. Unlike atoi, a number beyond the signed 16-bit range saturates to it
// (70000 reads as 32767, -99999 as -32768), since every number of the plug-in is 16 bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

std::int16_t leadingNumber(std::string_view text);

}  // namespace vantrel
