// Drop files: the small text files a BBS writes for a door program before it starts it, one
// value a line in a fixed order. Three formats are read, chosen by the file's name without
// regard to case:
//
//   DOOR32.SYS      DOOR.SYS                   DORINFOn.DEF (n: the node, 1 when missing)
//    1 comm type     1 COMn: (COM0: local)      1 BBS name
//    2 comm handle   2 speed (0 local)          2, 3 the sysop's first and last name
//    3 speed         4 node                     4 COMn (COM0 local)
//                    5 the port's speed
//                   21 the screen's length
//    6 real name    10 the caller's name        5 speed, "38400 BAUD,N,8,1"
//    7 alias        19 minutes left             7, 8 the caller's first and last name
//    9 minutes left 20 GR, NG (no graphics), 7E 10 emulation, 0 plain ASCII
//   10 emulation    36 alias (longer files)    12 minutes left
//      (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP)
//   11 node
//
// Lines end in LF or CR LF; blanks around a value are dropped; the text ends at a DOS end of
// file byte (0x1A). BBS packages fill some lines differently, and a door must not trust
// them (the values below keep what the file says; the users decide what to make of it):
//   - DOOR32.SYS line 1: one package writes 0 (local) while passing a socket on line 2.
//   - DOOR32.SYS line 9: one package writes seconds, one a constant; capped values are common.
//   - DOOR.SYS line 10: one package writes the alias there, and a chat handle on line 36.
//
// A file that cannot be read, that lacks a line needed by the door (the node, the emulation)
// or holds something else than a node or an emulation there is an error. Values that the
// door can do without (speed, minutes left, comm type and handle) are left out when a line
// does not hold a number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/os/parse_error.h"

namespace vantrel {

enum class DropFileFormat { door32Sys, doorSys, dorinfoDef };

// "DOOR32.SYS", "DOOR.SYS" or "DORINFOn.DEF".
std::string_view dropFileFormatName(DropFileFormat format);

// What a file name says: the format, and for DORINFOn.DEF the node of its name.
struct DropFileKind {
  DropFileFormat format;
  std::int16_t node = 1;  // DORINFOn.DEF only
};

// The kind of the file called `fileName` (a name, not a path), or nothing when the name is
// none of the three.
std::optional<DropFileKind> dropFileKind(std::string_view fileName);

struct DropFile {
  DropFileFormat format = DropFileFormat::door32Sys;
  std::int16_t node = 1;
  std::optional<int> minutesLeft;     // nothing: no limit (0, negative or not a number)
  bool ansi = true;                   // false: the terminal cannot place the cursor
  std::optional<int> commType;        // DOOR32.SYS line 1, when a number
  std::optional<int> commHandle;      // DOOR32.SYS line 2, when a number
  std::string name;                   // as the file has it; may be empty
  std::string alias;                  // DOOR32.SYS and DOOR.SYS only; may be empty
  std::optional<std::int32_t> speed;  // when the line holds a number from 0 up
  // DOOR.SYS line 5, the speed between the board and its modem, when a number from 0 up.
  std::optional<std::int32_t> portSpeed;
  std::optional<int> screenRows;  // DOOR.SYS line 21, when a number from 1 up

  friend bool operator==(const DropFile&, const DropFile&) = default;
};

// Reads the text of a drop file of kind `kind`. The message of an error names the line, not
// the file.
std::variant<DropFile, ParseError> parseDropFile(DropFileKind kind, std::string_view text);

// The speed in bits per second of the caller's link as the board sees it: the speed line,
// or on DOOR.SYS the slower of its two speeds (a modem is no faster than its port). Nothing
// for a local caller (speed 0) or when no line holds a speed.
std::optional<std::int32_t> callerLinkSpeed(const DropFile& drop);

// Reads the drop file at `path`, its format chosen by its name. An error's message names the
// file and the line, and holds no control byte.
std::variant<DropFile, ParseError> readDropFile(const std::filesystem::path& path);

// Reads the file at `path` as a DOOR32.SYS whatever its name, and only its node (line 11).
std::variant<std::int16_t, ParseError> readDoor32Node(const std::filesystem::path& path);

}  // namespace vantrel
