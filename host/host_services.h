// The host interface: everything the plug-in sees of the world.
//
// A BBS host starts the plug-in for one caller on one node and lends it the caller's screen
// and keyboard, a pause, a way to hear that the caller has hung up (checkCaller), its screen
// files, its INI reader and its notification channel, plus four values that describe the
// node. The plug-in never touches a terminal or a socket itself: every character it shows and
// every key it reads passes through these operations, so a host that plays a caller from a
// script (tests, layout debugging) and a host that serves a real person at a terminal or over
// a telnet connection are interchangeable, and a host may stand in front of another
// (host/forwarding_host.h) to trace or change a few operations.
//
// What every host promises:
//  - One thread. The plug-in calls the host and waits; the host never calls back.
//  - The screen is 80 columns by 25 rows, 1-based, column first. Positions off that screen
//    (the wipe passes row 0, a long page runs below row 25) are passed in as they are; the
//    host decides what becomes of them and never garbles what is on the screen.
//  - Text is single bytes in code page 437. printText gets bytes already formatted; the form
//    feed (12) in it clears the screen and homes the cursor.
//  - pollKey never blocks; waitKey blocks until a key. Enter is 13. Each poll may stand for
//    a slice of time, which is what paces the pulsing prompts.
//  - returnToHost ends the run at once, from any depth, by throwing RunEnded. A host that
//    sees its caller hang up ends the run the same way from whatever operation noticed it,
//    checkCaller included.
//  - What the screen operations draw may reach the caller later than they are called: a
//    host may draw into a model of the screen and send what changed when the plug-in next
//    waits, polls or pauses (over a slow link, only the newest screen).
//    Only the host's top level (runHosted in host/program/run_hosted.h) catches RunEnded;
//    nothing else in the program catches everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// The values a host supplies about the node the plug-in runs on.
struct HostValues {
  std::string systemPath;       // the BBS system directory, ending in a backslash
  std::int16_t nodeNumber = 1;  // the caller's node
  std::string configDirectory;  // where the plug-in's INI file lives; no trailing backslash
  std::string activityDetail;   // a second line for the node activity file; may be empty
};

// How a run ended. Thrown by returnToHost and by a host whose caller hung up.
struct RunEnded {
  enum class Why { returnedToHost, callerHungUp };
  Why why;
};

class HostServices {
 public:
  HostServices() = default;
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;
  virtual ~HostServices() = default;

  // Shows `text` at the cursor in the current colour. The bytes are shown as they stand;
  // a form feed (12) clears the screen.
  virtual void printText(std::string_view text) = 0;
  // Shows one byte at the cursor.
  virtual void putChar(std::uint8_t ch) = 0;
  // Moves the cursor. Values off the 80 x 25 screen are passed on as they are.
  virtual void gotoXY(std::int16_t column, std::int16_t row) = 0;
  // Sets the PC text attribute of later output: bits 0-3 foreground, 4-6 background,
  // 7 blink.
  virtual void setColor(std::uint8_t attribute) = 0;
  // Clears from the cursor to the end of its row in the current colour.
  virtual void clearToEol() = 0;

  // The next pending key, or 0 when there is none. Never waits for one.
  virtual std::uint8_t pollKey() = 0;
  // Waits for one key and returns it.
  virtual std::uint8_t waitKey() = 0;
  // Returns after `ms` milliseconds.
  virtual void delayMs(std::uint32_t ms) = 0;
  // Returns at once while the caller is there; ends the run as a hang-up (RunEnded) when
  // the host has learned that the caller is gone. Shows nothing, takes no key, never waits.
  // The plug-in calls it now and then during long work without waits of its own (the scan
  // of a large log), so that a hang-up ends the run within moments.
  virtual void checkCaller() = 0;

  // Shows the host's screen file `name`. `text` is passed on to the host; the plug-in
  // always passes it empty.
  virtual void showScreenFile(std::string_view name, std::string_view text) = 0;
  // Looks `key` up in the INI file at `path` plus ".INI". Returns the value cut to
  // room - 1 bytes (the room counts a terminator), or nothing when the key or the file is
  // missing.
  virtual std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                                  std::size_t room) = 0;
  // Sends the host an announcement.
  virtual void notifyHost(int code, std::string_view text) = 0;
  // Ends the run at once, from any depth: tells the host, then throws
  // RunEnded{returnedToHost}, which only the host's top level catches.
  [[noreturn]] void returnToHost() {
    onReturnToHost();
    throw RunEnded{RunEnded::Why::returnedToHost};
  }

  virtual const HostValues& values() const = 0;

 protected:
  // What the host does when the plug-in hands control back, before the run unwinds.
  virtual void onReturnToHost() = 0;
};

// printText with the plug-in's own printf format. The format is always a literal of the
// plug-in's; text from outside is passed as an argument, never as the format.
void printFormatted(HostServices& host, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace vantrel
