// DOOR32.SYS, the drop file that BBSes hand a door program: one value a line, in a fixed
// order. Only line 11, the caller's node number, is read here:
//
//   line  1  comm type (0 local, 1 serial, 2 telnet)    line  7  the caller's alias
//   line  2  comm or socket handle                      line  8  security level
//   line  3  speed                                      line  9  minutes left
//   line  4  the BBS software and its version           line 10  emulation (1 ANSI)
//   line  5  the caller's record number                 line 11  node number
//   line  6  the caller's real name
//
// Lines end in CR LF or LF; blanks around a value are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel {

struct Door32Drop {
  std::int16_t node;
};

struct Door32Error {
  std::string message;  // names the file and the line
};

// Reads the node from the drop file's text.
std::variant<Door32Drop, Door32Error> parseDoor32(std::string_view text);

// Reads the drop file at `path`; a file that cannot be read is an error too.
std::variant<Door32Drop, Door32Error> readDoor32File(const std::filesystem::path& path);

}  // namespace vantrel
