/*
 * Checks the node parser on text built by dropFile, then the file reader on real files in a
 * temporary directory. The expected messages are compared in full, so a change of wording in the
 * parser must be made here too.
 */
#include "host/files/door32_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_system.h"

namespace vantrel {
namespace {

std::string dropFile(std::string_view nodeLine, std::string_view lineEnd = "\r\n") {
  std::string text;
  for (const char* line :
       {"2", "5", "38400", "Mystic BBS 1.12", "17", "Kari Lindqvist", "Wolf", "20", "45", "1"}) {
    text += std::string(line) + std::string(lineEnd);
  }
  return text + std::string(nodeLine) + std::string(lineEnd);
}

TEST(Door32FileTest, TakesTheNodeFromLineEleven) {
  struct Case {
    std::string text;
    std::int16_t node;
  };
  const std::vector<Case> cases = {
      {dropFile("3"), 3},
      {dropFile("12", "\n"), 12},
      {dropFile("  7 "), 7},
      {dropFile("32767"), 32767},
      {dropFile("4") + "extra line\r\n", 4},
      {dropFile("5").substr(0, dropFile("5").size() - 2), 5},  // no line end at the end
  };
  for (const Case& c : cases) {
    auto parsed = parseDoor32(c.text);
    ASSERT_TRUE(std::holds_alternative<Door32Drop>(parsed)) << c.text;
    EXPECT_EQ(std::get<Door32Drop>(parsed).node, c.node);
  }
}

TEST(Door32FileTest, AMissingOrMalformedNodeNamesTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "line 11 (the node number) is missing"},
      {"2\r\n5\r\n38400\r\n", "line 11 (the node number) is missing"},
      {dropFile("").substr(0, dropFile("").size() - 2), "line 11 (the node number) is missing"},
      {dropFile(""), "line 11 is '', not a node number from -32768 to 32767"},
      {dropFile("two"), "line 11 is 'two', not a node number from -32768 to 32767"},
      {dropFile("3a"), "line 11 is '3a', not a node number from -32768 to 32767"},
      {dropFile("40000"), "line 11 is '40000', not a node number from -32768 to 32767"},
  };
  for (const Case& c : cases) {
    auto parsed = parseDoor32(c.text);
    ASSERT_TRUE(std::holds_alternative<Door32Error>(parsed)) << c.text;
    EXPECT_EQ(std::get<Door32Error>(parsed).message, c.message);
  }
}

TEST(Door32FileTest, ReadsTheFileAndNamesItInErrors) {
  test::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  // Each stream is a temporary, closed at the end of its statement, so the bytes are written out
  // before the reader opens the file.
  std::ofstream(dir / "DOOR32.SYS", std::ios::binary) << dropFile("9");
  std::ofstream(dir / "SHORT.SYS", std::ios::binary) << "2\r\n";
  EXPECT_EQ(std::get<Door32Drop>(readDoor32File(dir / "DOOR32.SYS")).node, 9);
  EXPECT_EQ(std::get<Door32Error>(readDoor32File(dir / "SHORT.SYS")).message,
            "DOOR32.SYS file '" + (dir / "SHORT.SYS").string() +
                "': line 11 (the node number) is missing");
  for (const auto& unreadable : {dir / "MISSING.SYS", dir}) {
    EXPECT_EQ(std::get<Door32Error>(readDoor32File(unreadable)).message,
              "cannot read the DOOR32.SYS file '" + unreadable.string() + "'");
  }
}

}  // namespace
}  // namespace vantrel
