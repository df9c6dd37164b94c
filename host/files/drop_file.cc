/*
 * Reads BBS drop files in three formats into one DropFile. readDropFile picks the format from the
 * file name and reads a bounded start of the file; parseDropFile then cuts the text into trimmed
 * Lines for the format's own parser. A parser fails only on the node and the emulation or graphics
 * line; other numbers are left empty when they do not parse. Errors travel back as a ParseError
 * that names the line, and readAndParse puts the format and path in front. readDoor32Node takes
 * the same route for the node alone.
 */
#include "host/files/drop_file.h"

#include <array>
#include <span>
#include <vector>

#include "host/dos_path.h"
#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "host/os/message.h"
#include "host/os/whole_number.h"

namespace vantrel {
namespace {

// Every format's lines of use lie in its first 36, far within this: a file is read no further,
// so that a huge or endless one cannot hold a run up, and a line in it can still be named.
constexpr std::size_t kMostBytes = 64 * 1024;
constexpr std::size_t kMostLines = 64;

// `text` fit for a one-line message: printable ASCII as it is (a backslash doubled), every
// other byte as \xHH, cut after `most` bytes.
std::string printable(std::string_view text, std::size_t most) {
  // `most` counts bytes of input, not of output: 40 unprintable bytes become 160 characters.
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < most; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      appendHexEscape(out, byte);
    }
  }
  if (text.size() > most) out += "...";
  return out;
}

std::string quotedPath(const std::filesystem::path& path) {
  std::string quoted = "'";
  quoted += printable(path.native(), 240);
  quoted += '\'';
  return quoted;
}

std::string_view trimmed(std::string_view text) {
  const std::string_view blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The file's lines, trimmed: up to the end of file byte, at most kMostLines of them.
class Lines {
 public:
  explicit Lines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = text.substr(0, text.find('\x1A'));
    while (!text.empty() && lines_.size() < kMostLines) {
      std::size_t end = text.find('\n');
      lines_.push_back(trimmed(text.substr(0, end)));
      // A last line without a line end uses up the text and so ends the loop. A final line end
      // adds no empty line: "a\n" is one line, "a\n\n" two.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
  }
  // Line `number` (from 1), or nothing when the file is shorter.
  std::optional<std::string_view> at(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > lines_.size()) return std::nullopt;
    return lines_[number - 1];
  }
  // For optional fields, where a missing line and an empty one may look the same. Required fields
  // use at(), which tells them apart.
  std::string_view textAt(int number) const { return at(number).value_or(""); }

 private:
  std::vector<std::string_view> lines_;
};

// A speed: a number from 0 up, perhaps followed by more after a blank or comma
// ("38400 BAUD,N,8,1").
std::optional<std::int32_t> speedIn(std::string_view text) {
  // npos means digits to the end. "38400 BAUD,N,8,1" stops at index 5 on a blank and gives 38400;
  // "38400N" and "-1" stop on another byte and give nothing.
  std::size_t digits = text.find_first_not_of("0123456789");
  std::string_view number = text.substr(0, digits);
  if (digits != std::string_view::npos && text[digits] != ' ' && text[digits] != ',') {
    return std::nullopt;
  }
  return wholeNumber<std::int32_t>(number);
}

std::optional<int> minutesIn(std::string_view text) {
  std::optional<int> minutes = wholeNumber<int>(text);
  if (minutes && *minutes > 0) return minutes;
  return std::nullopt;
}

using Parsed = std::variant<DropFile, ParseError>;

ParseError missing(int number, std::string_view what) {
  return {"line " + std::to_string(number) + " (" + std::string(what) + ") is missing"};
}

ParseError garbled(int number, std::string_view value, std::string_view expected) {
  return {"line " + std::to_string(number) + " is '" + printable(value, 40) + "', not " +
          std::string(expected)};
}

constexpr std::string_view kNodeNumber = "a node number from -32768 to 32767";

std::variant<std::int16_t, ParseError> nodeAt(const Lines& lines, int number) {
  std::optional<std::string_view> line = lines.at(number);
  if (!line) return missing(number, "the node number");
  std::optional<std::int16_t> node = wholeNumber<std::int16_t>(*line);
  if (!node) return garbled(number, *line, kNodeNumber);
  return *node;
}

// An emulation number: 0 is plain ASCII, anything else can place the cursor.
std::variant<bool, ParseError> emulationAt(const Lines& lines, int number) {
  std::optional<std::string_view> line = lines.at(number);
  if (!line) return missing(number, "the emulation");
  std::optional<int> emulation = wholeNumber<int>(*line);
  if (!emulation || *emulation < 0) {
    return garbled(number, *line, "an emulation number (0 for plain ASCII)");
  }
  return *emulation != 0;
}

Parsed parseDoor32(const Lines& lines) {
  DropFile drop;
  drop.format = DropFileFormat::door32Sys;
  auto ansi = emulationAt(lines, 10);
  if (auto* error = std::get_if<ParseError>(&ansi)) return *error;
  auto node = nodeAt(lines, 11);
  if (auto* error = std::get_if<ParseError>(&node)) return *error;
  drop.ansi = std::get<bool>(ansi);
  drop.node = std::get<std::int16_t>(node);
  drop.commType = wholeNumber<int>(lines.textAt(1));
  drop.commHandle = wholeNumber<int>(lines.textAt(2));
  drop.speed = speedIn(lines.textAt(3));
  drop.name = lines.textAt(6);
  drop.alias = lines.textAt(7);
  drop.minutesLeft = minutesIn(lines.textAt(9));
  return drop;
}

Parsed parseDoorSys(const Lines& lines) {
  DropFile drop;
  drop.format = DropFileFormat::doorSys;
  auto node = nodeAt(lines, 4);
  if (auto* error = std::get_if<ParseError>(&node)) return *error;
  std::optional<std::string_view> graphics = lines.at(20);
  if (!graphics) return missing(20, "the graphics mode");
  const bool plain = equalIgnoringCase(*graphics, "NG");
  if (!plain && !equalIgnoringCase(*graphics, "GR") && !equalIgnoringCase(*graphics, "7E")) {
    return garbled(20, *graphics, "GR, NG or 7E");
  }
  drop.node = std::get<std::int16_t>(node);
  // Both GR and 7E count as ANSI; only NG does not.
  drop.ansi = !plain;
  drop.speed = speedIn(lines.textAt(2));
  drop.portSpeed = speedIn(lines.textAt(5));
  drop.screenRows = wholeNumber<int>(lines.textAt(21));
  // An empty optional compares less than 0, so this also runs, without effect, when the line held
  // no number. A count of 0 or less becomes empty.
  if (drop.screenRows <= 0) drop.screenRows.reset();
  drop.name = lines.textAt(10);
  drop.minutesLeft = minutesIn(lines.textAt(19));
  drop.alias = lines.textAt(36);
  return drop;
}

// The node comes from the file name by way of DropFileKind, so no line of the text is read for it
// and only the emulation can fail the parse.
Parsed parseDorinfo(const Lines& lines, std::int16_t node) {
  DropFile drop;
  drop.format = DropFileFormat::dorinfoDef;
  auto ansi = emulationAt(lines, 10);
  if (auto* error = std::get_if<ParseError>(&ansi)) return *error;
  drop.node = node;
  drop.ansi = std::get<bool>(ansi);
  drop.speed = speedIn(lines.textAt(5));
  std::string_view first = lines.textAt(7);
  std::string_view last = lines.textAt(8);
  drop.name = std::string(first);
  // The blank goes in only between two parts, so a caller with one name gets no stray blank.
  if (!first.empty() && !last.empty()) drop.name += ' ';
  drop.name += last;
  drop.minutesLeft = minutesIn(lines.textAt(12));
  return drop;
}

// The file's first kMostBytes bytes. Only a regular file is read: a pipe or a device could
// hold the reader up for ever.
OsResult<std::string> readText(const std::filesystem::path& path) {
  OsResult<RegularFile> file = openRegular(path);
  if (!file) return file.error();
  return readStart(file->fd.get(), kMostBytes);
}

// Reads the file at `path` and hands its text to `parse`; errors name the file.
template <typename Result, typename Parse>
std::variant<Result, ParseError> readAndParse(const std::filesystem::path& path,
                                              DropFileFormat format, Parse parse) {
  // Built before the read, so that both kinds of failure name the format and the path. `text`
  // lives only in this call: a Result must hold its own copies, not views into it.
  std::string what = std::string(dropFileFormatName(format)) + " file " + quotedPath(path);
  OsResult<std::string> text = readText(path);
  if (!text) return ParseError{"cannot read the " + what + " (" + text.error().reason + ")"};
  std::variant<Result, ParseError> parsed = parse(*text);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    error->message = what + ": " + error->message;
  }
  return parsed;
}

}  // namespace

std::string_view dropFileFormatName(DropFileFormat format) {
  switch (format) {
    case DropFileFormat::door32Sys:
      return "DOOR32.SYS";
    case DropFileFormat::doorSys:
      return "DOOR.SYS";
    case DropFileFormat::dorinfoDef:
      return "DORINFOn.DEF";
  }
  return "drop";
}

std::optional<DropFileKind> dropFileKind(std::string_view fileName) {
  if (equalIgnoringCase(fileName, "DOOR32.SYS")) return DropFileKind{DropFileFormat::door32Sys};
  if (equalIgnoringCase(fileName, "DOOR.SYS")) return DropFileKind{DropFileFormat::doorSys};
  constexpr std::string_view kStem = "DORINFO", kExtension = ".DEF";
  // The size test comes first: with a shorter name the substr offset could wrap below zero, or
  // stem and extension could overlap.
  if (fileName.size() < kStem.size() + kExtension.size() ||
      !equalIgnoringCase(fileName.substr(0, kStem.size()), kStem) ||
      !equalIgnoringCase(fileName.substr(fileName.size() - kExtension.size()), kExtension)) {
    return std::nullopt;
  }
  // DORINFO12.DEF has 13 characters; less 7 for the stem and 4 for the extension leaves "12", node
  // 12.
  std::string_view digits =
      fileName.substr(kStem.size(), fileName.size() - kStem.size() - kExtension.size());
  // DORINFO.DEF without a number is taken as node 1.
  if (digits.empty()) return DropFileKind{DropFileFormat::dorinfoDef, 1};
  std::optional<std::int16_t> node = wholeNumber<std::int16_t>(digits);
  // The digit test bars signs and blanks whatever wholeNumber accepts, so only plain digits name a
  // node.
  if (!node || *node < 0 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return DropFileKind{DropFileFormat::dorinfoDef, *node};
}

std::variant<DropFile, ParseError> parseDropFile(DropFileKind kind, std::string_view text) {
  const Lines lines(text);
  switch (kind.format) {
    case DropFileFormat::door32Sys:
      return parseDoor32(lines);
    case DropFileFormat::doorSys:
      return parseDoorSys(lines);
    case DropFileFormat::dorinfoDef:
      return parseDorinfo(lines, kind.node);
  }
  return ParseError{"an unknown drop file format"};
}

std::variant<DropFile, ParseError> readDropFile(const std::filesystem::path& path) {
  std::optional<DropFileKind> kind = dropFileKind(path.filename().native());
  if (!kind) {
    return ParseError{quotedPath(path) +
                      " is not a drop file: its name is none of DOOR32.SYS, DOOR.SYS and "
                      "DORINFOn.DEF"};
  }
  return readAndParse<DropFile>(path, kind->format,
                                [&](std::string_view text) { return parseDropFile(*kind, text); });
}

std::optional<std::int32_t> callerLinkSpeed(const DropFile& drop) {
  // An empty speed does not equal 0, so an unreadable speed goes on to the port speed, while a 0
  // ends here whatever the port speed is.
  if (drop.speed == 0) return std::nullopt;  // a local caller
  std::optional<std::int32_t> speed = drop.speed;
  // The slower of the two speeds holds: 38400 with a port at 19200 gives 19200, and an empty speed
  // with a port at 57600 gives 57600. An empty port speed fails the > 0 test.
  if (drop.portSpeed > 0 && (!speed || *drop.portSpeed < *speed)) speed = drop.portSpeed;
  return speed;
}

std::variant<std::int16_t, ParseError> readDoor32Node(const std::filesystem::path& path) {
  return readAndParse<std::int16_t>(path, DropFileFormat::door32Sys,
                                    [](std::string_view text) { return nodeAt(Lines(text), 11); });
}

}  // namespace vantrel
