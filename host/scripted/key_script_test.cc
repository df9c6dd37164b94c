/*
 * Checks the key script parser by turning its result into one line of text, so that steps and
 * errors can be compared as plain strings.
 */
#include "host/scripted/key_script.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// A key shows as k and its code, a wait as w and its polls, each followed by a space: {3}\r gives
// "w3 k13 ".
std::string describe(std::string_view script) {
  auto parsed = parseKeyScript(script);
  if (auto* error = std::get_if<ParseError>(&parsed)) return "error: " + error->message;
  std::string out;
  for (const KeyStep& step : std::get<std::vector<KeyStep>>(parsed)) {
    out += step.kind == KeyStep::Kind::key ? "k" : "w";
    out += std::to_string(step.value) + " ";
  }
  return out;
}

TEST(KeyScriptTest, KeysEscapesAndWaits) {
  EXPECT_EQ(describe("a \\r\\n\\e\\t\\\\\\{\\x41\\xff"),
            "k97 k32 k13 k10 k27 k9 k92 k123 k65 k255 ");
  EXPECT_EQ(describe("{3}\\r{100000000}"), "w3 k13 w100000000 ");
  // {0} yields no step, and a closing brace outside a wait is an ordinary key, 125.
  EXPECT_EQ(describe("{0}x}"), "k120 k125 ");
  EXPECT_EQ(describe(""), "");
}

TEST(KeyScriptTest, BrokenScriptsSayWhereAndWhat) {
  // The position counts from 1 and names the start of the broken piece, here the backslash, not
  // the missing digit.
  EXPECT_EQ(describe("ab\\x4"), "error: key script, byte 3: '\\x' needs two hex digits");
  EXPECT_EQ(describe("\\xg0"), "error: key script, byte 1: '\\x' needs two hex digits");
  EXPECT_EQ(describe("a{"), "error: key script, byte 2: '{' without its '}'");
  EXPECT_EQ(describe("{}"), "error: key script, byte 1: '{}' needs a number of polls");
  EXPECT_EQ(describe("{1a}"), "error: key script, byte 1: '{N}' takes a decimal number");
  // The limit is tested after each digit, so this number is refused at its ninth and a longer one
  // cannot overflow the sum.
  EXPECT_EQ(describe("{99999999999}"),
            "error: key script, byte 1: a wait of at most 100000000 polls");
  EXPECT_EQ(describe("\\q"), "error: key script, byte 1: unknown escape '\\q'");
  EXPECT_EQ(describe("x\\"), "error: key script, byte 2: '\\' at the end of the script");
}

}  // namespace
}  // namespace vantrel
