/*
 * Builds drop-file text from lists of lines, mostly one sound sample with a single line altered,
 * and compares what the parser makes of it with an expected record or an exact error message. Line
 * numbers given to the helpers count from 1, as in the formats and the messages. The parsing, name
 * and link speed tests run from tables in memory. The tests of the file readers first write into a
 * temporary directory, and there the order of writes and reads matters. Helpers take their
 * arguments by value where they alter them, so the shared samples stay as they are.
 */
#include "host/files/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <vector>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;

// Exactly eleven lines, with the node, 3, on the last. Keeping ten therefore takes only the node
// away, and cutting two characters off the joined text removes only the final CR LF.
const Lines kDoor32 = {"2",  "5", "38400", "Mystic BBS 1.12", "17", "Kari Lindqvist", "Wolf", "20",
                       "45", "1", "3"};

// A 36-line DOOR.SYS: node 2, 45 minutes, ANSI, the name on line 10 and the alias on 36.
Lines doorSysLines() {
  // The filler is neither a number nor a graphics mode, so a value taken from a wrong line shows
  // up as a mismatch or an error.
  Lines lines(36, "Y");
  const std::map<int, std::string> values = {
      {1, "COM1:"},           {2, "19200"}, {3, "8"},   {4, "2"},   {5, "38400"},
      {10, "Kari Lindqvist"}, {19, "45"},   {20, "GR"}, {21, "24"}, {36, "Wolf"}};
  for (const auto& [number, value] : values) lines[number - 1] = value;
  return lines;
}

const Lines kDorinfo = {"Vantrel BBS", "Ilse", "Marr",      "COM1",  "33600 BAUD,N,8,1",
                        "0",           "KARI", "LINDQVIST", "Turku", "1",
                        "30",          "45",   "-1"};

// A line outside the list makes at() throw instead of writing past the end; number 0 wraps to a
// huge index and throws too.
Lines with(Lines lines, int number, std::string value) {
  lines.at(number - 1) = std::move(value);
  return lines;
}

// Meant for counts up to the present size. A larger one would add empty lines, which the parser
// can tell from missing ones.
Lines first(Lines lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

// The line end follows the last line too, so {"1", "3"} becomes "1\r\n3\r\n".
std::string text(const Lines& lines, std::string_view end = "\r\n") {
  std::string joined;
  for (const std::string& line : lines) joined += line + std::string(end);
  return joined;
}

DropFile door32(std::int16_t node = 3) {
  DropFile drop;
  drop.format = DropFileFormat::door32Sys;
  drop.node = node;
  drop.minutesLeft = 45;
  drop.ansi = true;
  drop.commType = 2;
  drop.commHandle = 5;
  drop.name = "Kari Lindqvist";
  drop.alias = "Wolf";
  drop.speed = 38400;
  return drop;
}

// Works on its own copy, so one expected record can serve as the base of many table rows.
template <typename Change>
DropFile changed(DropFile drop, Change change) {
  change(drop);
  return drop;
}

// Puts each field in one line of text, so that a failed comparison shows which value differs. An
// empty optional reads "none", which keeps it apart from 0: a local caller's "speed 0/none" is not
// "speed none/none".
std::string describe(const DropFile& d) {
  auto opt = [](const auto& value) { return value ? std::to_string(*value) : std::string("none"); };
  return std::string(dropFileFormatName(d.format)) + " node " + std::to_string(d.node) +
         " minutes " + opt(d.minutesLeft) + " ansi " + std::to_string(d.ansi) + " comm " +
         opt(d.commType) + "/" + opt(d.commHandle) + " name '" + d.name + "' alias '" + d.alias +
         "' speed " + opt(d.speed) + "/" + opt(d.portSpeed) + " rows " + opt(d.screenRows);
}

// The node here is the default 1 while the samples hold 3 and 2, so the expected records also show
// that the node comes from the text in these two formats.
constexpr DropFileKind kDoor32Kind{DropFileFormat::door32Sys};
constexpr DropFileKind kDoorSysKind{DropFileFormat::doorSys};
// Node 4 differs from the default 1, so a parser that dropped the node of the kind would fail.
constexpr DropFileKind kDorinfo4Kind{DropFileFormat::dorinfoDef, 4};

TEST(DropFileTest, ReadsWhatTheDoorAndTheLogToolUse) {
  // Both samples describe the same caller, so only the fields in which the formats differ are
  // changed: no comm lines, two speeds, and a screen length.
  DropFile doorSys = changed(door32(2), [](DropFile& d) {
    d.format = DropFileFormat::doorSys;
    d.commType.reset();
    d.commHandle.reset();
    d.speed = 19200;
    d.portSpeed = 38400;
    d.screenRows = 24;
  });
  DropFile dorinfo;
  dorinfo.format = DropFileFormat::dorinfoDef;
  dorinfo.node = 4;
  dorinfo.minutesLeft = 45;
  dorinfo.name = "KARI LINDQVIST";
  dorinfo.speed = 33600;
  struct Case {
    const char* what;
    DropFileKind kind;
    std::string text;
    DropFile drop;
  };
  // Each row alters as little as it can, so a failure points at one rule. The row with the end of
  // file byte puts a 9 after it, and the row before that ends without CR LF; both must give the
  // same record as the plain sample.
  const std::vector<Case> cases = {
      {"door32", kDoor32Kind, text(kDoor32), door32()},
      {"LF line ends, blanks", kDoor32Kind, text(with(kDoor32, 11, "  7 \t"), "\n"), door32(7)},
      {"no end on the last line", kDoor32Kind, text(kDoor32).substr(0, text(kDoor32).size() - 2),
       door32()},
      {"more lines, then a DOS end of file", kDoor32Kind, text(kDoor32) + "x\r\n\x1A\r\n9\r\n",
       door32()},
      {"plain ASCII", kDoor32Kind, text(with(kDoor32, 10, "0")),
       changed(door32(), [](DropFile& d) { d.ansi = false; })},
      {"Avatar is not plain", kDoor32Kind, text(with(kDoor32, 10, "2")), door32()},
      {"no limit: 0", kDoor32Kind, text(with(kDoor32, 9, "0")),
       changed(door32(), [](DropFile& d) { d.minutesLeft.reset(); })},
      {"no limit: negative", kDoor32Kind, text(with(kDoor32, 9, "-5")),
       changed(door32(), [](DropFile& d) { d.minutesLeft.reset(); })},
      {"no limit: not a number", kDoor32Kind, text(with(kDoor32, 9, "lots")),
       changed(door32(), [](DropFile& d) { d.minutesLeft.reset(); })},
      {"local, no handle", kDoor32Kind, text(with(with(kDoor32, 1, "0"), 2, "-1")),
       changed(door32(),
               [](DropFile& d) {
                 // Zero and negative numbers are kept here, unlike in the minutes, where they mean
                 // no limit.
                 d.commType = 0;
                 d.commHandle = -1;
               })},
      {"comm lines and speed not numbers", kDoor32Kind,
       text(with(with(with(kDoor32, 1, "telnet"), 2, ""), 3, "fast")),
       changed(door32(),
               [](DropFile& d) {
                 d.commType.reset();
                 d.commHandle.reset();
                 d.speed.reset();
               })},
      {"empty names", kDoor32Kind, text(with(with(kDoor32, 6, ""), 7, " ")),
       changed(door32(),
               [](DropFile& d) {
                 d.name.clear();
                 d.alias.clear();
               })},
      {"door.sys", kDoorSysKind, text(doorSysLines()), doorSys},
      {"door.sys of 20 lines: no alias", kDoorSysKind, text(first(doorSysLines(), 20)),
       changed(doorSys,
               [](DropFile& d) {
                 d.alias.clear();
                 d.screenRows.reset();
               })},
      {"door.sys NG is plain", kDoorSysKind, text(with(doorSysLines(), 20, "ng")),
       changed(doorSys, [](DropFile& d) { d.ansi = false; })},
      {"door.sys 7E", kDoorSysKind, text(with(doorSysLines(), 20, "7E")), doorSys},
      {"door.sys no screen length", kDoorSysKind, text(with(doorSysLines(), 21, "0")),
       changed(doorSys, [](DropFile& d) { d.screenRows.reset(); })},
      {"door.sys no limit", kDoorSysKind, text(with(doorSysLines(), 19, "0")),
       changed(doorSys, [](DropFile& d) { d.minutesLeft.reset(); })},
      {"dorinfo", kDorinfo4Kind, text(kDorinfo), dorinfo},
      {"dorinfo of 10 lines, one name, ANSI", kDorinfo4Kind,
       text(first(with(with(kDorinfo, 8, ""), 10, "1"), 10)),
       changed(dorinfo,
               [](DropFile& d) {
                 d.name = "KARI";
                 d.ansi = true;
                 d.minutesLeft.reset();
               })},
      {"dorinfo local speed", kDorinfo4Kind, text(with(kDorinfo, 5, "0 BAUD,N,8,1")),
       changed(dorinfo, [](DropFile& d) { d.speed = 0; })},
  };
  for (const Case& c : cases) {
    auto parsed = parseDropFile(c.kind, c.text);
    // The row is reported and skipped, because std::get on the other alternative would throw and
    // end the test before the remaining rows ran.
    if (auto* error = std::get_if<ParseError>(&parsed)) {
      ADD_FAILURE() << c.what << ": " << error->message;
      continue;
    }
    // The text comparison gives a readable message; the one after it uses the record's own
    // equality, which also covers a field that describe does not print.
    EXPECT_EQ(describe(std::get<DropFile>(parsed)), describe(c.drop)) << c.what;
    EXPECT_TRUE(std::get<DropFile>(parsed) == c.drop) << c.what;
  }
}

TEST(DropFileTest, TheCallersLinkIsTheSlowerOfItsSpeedsAndNoneForALocalCaller) {
  using Speed = std::optional<std::int32_t>;
  const struct {
    Speed speed, portSpeed, link;
  } cases[] = {
      {2400, 38400, 2400},        // a modem behind a locked port
      {38400, 9600, 9600},        // a port slower than what the line says
      {Speed{}, 19200, 19200},    // only the port's speed
      {115200, Speed{}, 115200},  // a telnet board's nominal speed
      {0, 38400, Speed{}},        // a local caller
      {2400, 0, 2400},            // a port speed of 0 says nothing
      {Speed{}, Speed{}, Speed{}},
  };
  for (const auto& c : cases) {
    // Only the two speeds are set. The format stays at its default even in rows with a port speed,
    // so the expected links follow from the speeds alone.
    DropFile drop;
    drop.speed = c.speed;
    drop.portSpeed = c.portSpeed;
    EXPECT_EQ(callerLinkSpeed(drop), c.link)
        << (c.speed ? *c.speed : -1) << "/" << (c.portSpeed ? *c.portSpeed : -1);
  }
}

TEST(DropFileTest, ALineTheDoorNeedsMissingOrGarbledNamesTheLine) {
  struct Case {
    DropFileKind kind;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {kDoor32Kind, "", "line 10 (the emulation) is missing"},
      {kDoor32Kind, text(first(kDoor32, 10)), "line 11 (the node number) is missing"},
      {kDoor32Kind, text(with(kDoor32, 11, "")),
       "line 11 is '', not a node number from -32768 to 32767"},
      {kDoor32Kind, text(with(kDoor32, 11, "3a")),
       "line 11 is '3a', not a node number from -32768 to 32767"},
      {kDoor32Kind, text(with(kDoor32, 11, "40000")),
       "line 11 is '40000', not a node number from -32768 to 32767"},
      {kDoor32Kind, text(with(kDoor32, 10, "ANSI")),
       "line 10 is 'ANSI', not an emulation number (0 for plain ASCII)"},
      {kDoor32Kind, text(with(kDoor32, 10, "-1")),
       "line 10 is '-1', not an emulation number (0 for plain ASCII)"},
      {kDoor32Kind, text(first(kDoor32, 9)) + "\x1A" + text({"1", "3"}),
       "line 10 (the emulation) is missing"},
      {kDoorSysKind, text(first(doorSysLines(), 3)), "line 4 (the node number) is missing"},
      {kDoorSysKind, text(with(doorSysLines(), 4, "two")),
       "line 4 is 'two', not a node number from -32768 to 32767"},
      {kDoorSysKind, text(first(doorSysLines(), 19)), "line 20 (the graphics mode) is missing"},
      {kDoorSysKind, text(with(doorSysLines(), 20, "ANSI")), "line 20 is 'ANSI', not GR, NG or 7E"},
      {kDorinfo4Kind, text(first(kDorinfo, 9)), "line 10 (the emulation) is missing"},
      {kDorinfo4Kind, text(with(kDorinfo, 10, "yes")),
       "line 10 is 'yes', not an emulation number (0 for plain ASCII)"},
      // What the file holds is shown without its control bytes, and cut.
      {kDoor32Kind, text(with(kDoor32, 11, "\x1B[2J\\" + std::string(60, '9'))),
       "line 11 is '\\x1B[2J\\\\" + std::string(35, '9') +
           "...', not a node number from -32768 to 32767"},
  };
  for (const Case& c : cases) {
    auto parsed = parseDropFile(c.kind, c.text);
    // Stops the test here, since std::get below would throw if the text had parsed.
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.message;
    EXPECT_EQ(std::get<ParseError>(parsed).message, c.message);
  }
}

TEST(DropFileTest, TheFormatComesFromTheNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    std::optional<DropFileFormat> format;
    std::int16_t node;
  };
  // 99999 does not fit a std::int16_t, whose largest value is 32767, so that name is no drop file
  // at all rather than one with a clipped node. The node 0 in rows without a format is a filler
  // that is not compared.
  const std::vector<Case> cases = {
      {"DOOR32.SYS", DropFileFormat::door32Sys, 1},
      {"door32.sys", DropFileFormat::door32Sys, 1},
      {"Door.Sys", DropFileFormat::doorSys, 1},
      {"DORINFO.DEF", DropFileFormat::dorinfoDef, 1},
      {"dorinfo3.def", DropFileFormat::dorinfoDef, 3},
      {"DORINFO12.DEF", DropFileFormat::dorinfoDef, 12},
      {"DORINFOA.DEF", std::nullopt, 0},
      {"DORINFO-1.DEF", std::nullopt, 0},
      {"DORINFO99999.DEF", std::nullopt, 0},
      {"DOOR32.SYS.bak", std::nullopt, 0},
      {"CHAIN.TXT", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<DropFileKind> kind = dropFileKind(c.name);
    // Must come before the fields are read: it guarantees that kind and c.format are both set or
    // both empty.
    ASSERT_EQ(kind.has_value(), c.format.has_value()) << c.name;
    if (!kind) continue;
    EXPECT_EQ(kind->format, *c.format) << c.name;
    EXPECT_EQ(kind->node, c.node) << c.name;
  }
}

TEST(DropFileTest, ReadsTheFileAndNamesItInErrors) {
  test::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  // The text has no node, so the 2 expected below can only come from the file's name.
  test::writeFile(dir / "dorinfo2.def", text(kDorinfo));
  test::writeFile(dir / "door32.sys", text(first(kDoor32, 3)));
  test::writeFile(dir / "DOOR.SYS", text(doorSysLines()));
  test::writeFile(dir / "CHAIN.TXT", "x");
  std::filesystem::create_directory(dir / "DORINFO1.DEF");
  // Opening a pipe for reading normally waits for a writer, and none exists here, so a reader that
  // did so would hang the test.
  ASSERT_EQ(::mkfifo((dir / "DORINFO3.DEF").c_str(), 0600), 0);

  auto dorinfo = readDropFile(dir / "dorinfo2.def");
  ASSERT_TRUE(std::holds_alternative<DropFile>(dorinfo));
  EXPECT_EQ(std::get<DropFile>(dorinfo).node, 2);
  EXPECT_EQ(std::get<DropFile>(readDropFile(dir / "DOOR.SYS")).node, 2);

  auto message = [](const auto& result) { return std::get<ParseError>(result).message; };
  const std::string quoted = "'" + dir.string() + "/";
  // This file opens but has only three lines, so the message comes from the parser, with the
  // file's name put in front.
  EXPECT_EQ(message(readDropFile(dir / "door32.sys")),
            "DOOR32.SYS file " + quoted + "door32.sys': line 10 (the emulation) is missing");
  // Relies on a file system that tells case apart: only door32.sys exists at this point, and the
  // path is opened as given.
  EXPECT_EQ(
      message(readDropFile(dir / "DOOR32.SYS")),
      "cannot read the DOOR32.SYS file " + quoted + "DOOR32.SYS' (No such file or directory)");
  EXPECT_EQ(message(readDropFile(dir / "DORINFO1.DEF")),
            "cannot read the DORINFOn.DEF file " + quoted + "DORINFO1.DEF' (is a directory)");
  EXPECT_EQ(message(readDropFile(dir / "DORINFO3.DEF")),  // a pipe holds nothing up
            "cannot read the DORINFOn.DEF file " + quoted + "DORINFO3.DEF' (not a regular file)");
  test::writeFile(dir / "DOOR32.SYS", text(kDoor32) + std::string(10'000'000, 'x'));
  EXPECT_EQ(std::get<DropFile>(readDropFile(dir / "DOOR32.SYS")), door32());  // read no further
  EXPECT_EQ(message(readDropFile(dir / "CHAIN.TXT")),
            quoted +
                "CHAIN.TXT' is not a drop file: its name is none of DOOR32.SYS, DOOR.SYS "
                "and DORINFOn.DEF");
  // The escape byte stands in the directory's name, so the whole path has to be escaped, not just
  // the last part.
  EXPECT_EQ(message(readDropFile("/no\x1B[such]/door32.sys")),
            "cannot read the DOOR32.SYS file '/no\\x1B[such]/door32.sys' (No such file or "
            "directory)");
}

TEST(DropFileTest, TheDoor32OptionTakesOnlyTheNodeWhateverTheName) {
  test::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  test::writeFile(dir / "node.drop", text(with(kDoor32, 10, "garbled")));
  test::writeFile(dir / "SHORT.SYS", "2\r\n");
  EXPECT_EQ(std::get<std::int16_t>(readDoor32Node(dir / "node.drop")), 3);
  EXPECT_EQ(std::get<ParseError>(readDoor32Node(dir / "SHORT.SYS")).message,
            "DOOR32.SYS file '" + (dir / "SHORT.SYS").string() +
                "': line 11 (the node number) is missing");
}

}  // namespace
}  // namespace vantrel
