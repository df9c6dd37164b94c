// The screens that end a failed run: a cleared screen, a blinking red code line, a red
// message, a hint, a wait for any key, then back to the host. None of them returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host_services.h"

namespace vantrel {

[[noreturn]] void showErrorScreen(HostServices& host, std::string_view codeLine,
                                  std::string_view message, std::string_view hint,
                                  std::uint8_t hintColor);

// The code line of screen 001, which a host may watch for.
inline constexpr std::string_view kMissingKeyCode = "ERRORCODE: 001";

// Screen 001: a mandatory key of VANTREL.INI is missing; `errorName` names it ("FARBE1").
[[noreturn]] void showMissingKeyScreen(HostServices& host, std::string_view errorName);

// Screen 002: the record buffer could not be had.
[[noreturn]] void showNoMemoryScreen(HostServices& host);

}  // namespace vantrel
