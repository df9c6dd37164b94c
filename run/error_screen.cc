/*
 * Draws an error screen as a fixed series of host calls, then ends the run. Both error codes go
 * through showErrorScreen() and differ only in their texts and hint colour.
 */
#include "run/error_screen.h"

#include <string>

namespace vantrel {

void showErrorScreen(HostServices& host, std::string_view codeLine, std::string_view message,
                     std::string_view hint, std::uint8_t hintColor) {
  host.printText("\f");
  host.setColor(0x84);
  host.gotoXY(1, 1);
  host.printText(codeLine);
  host.setColor(0x04);
  host.gotoXY(1, 2);
  host.printText(message);
  host.setColor(hintColor);
  host.gotoXY(1, 3);
  host.printText(hint);
  host.waitKey();
  // Does not come back, which [[noreturn]] on these functions relies on.
  host.returnToHost();
}

void showMissingKeyScreen(HostServices& host, std::string_view errorName) {
  // For FARBE1 this gives "Error in VANTREL.INI at -> FARBE1 ", the space at the end included.
  const std::string message = "Error in VANTREL.INI at -> " + std::string(errorName) + " ";
  showErrorScreen(host, kMissingKeyCode, message, "Please check this out and run again...", 0x09);
}

void showNoMemoryScreen(HostServices& host) {
  showErrorScreen(host, "ERRORCODE: 002", "Not enough memory to Run VANTREL.PEX !!!",
                  "Please inform Sysop !", 0x0F);
}

}  // namespace vantrel
