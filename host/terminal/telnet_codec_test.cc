#include "host/terminal/telnet_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

using namespace std::string_view_literals;

// The data of `wire`, decoded in pieces of `piece` bytes.
std::string decoded(std::string_view wire, std::size_t piece) {
  TelnetDecoder decoder;
  std::string data;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    decodeTelnet(decoder, wire.substr(at, piece), data);
  }
  return data;
}

TEST(TelnetCodecTest, CommandsAreTakenOutWholeInAnyPieces) {
  const struct {
    std::string_view wire;
    std::string_view data;
  } cases[] = {
      {"plain keys\r\0"sv, "plain keys\r\0"sv},
      {"\xFF\xFD\x01"
       "a\xFF\xFB\x03"
       "b\xFF\xFE\x22\xFF\xFC\x18"
       "c",
       "abc"},  // DO WILL DONT WONT
      {"\xFF\xF1"
       "x\xFF\xF6"
       "y\xFF\xF9",
       "xy"},                // NOP, AYT, GA
      {"\xFF\xFF", "\xFF"},  // escaped 0xFF
      {"A\xFF\xFF\xFF\xFF"
       "B",
       "A\xFF\xFF"
       "B"},
      // A window size of 255 x 24 (its 0xFF escaped inside), then a terminal type.
      {"\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0"
       "k"sv,
       "k"},
      {"\xFF\xFA\x18\x00XTERM\xFF\xF0\r\n"sv, "\r\n"},
      {"\xFF\xFA\x18"
       "eats\xFF"
       "Xon\xFF\xF0"
       "z",
       "z"},                 // a stray IAC X ends nothing
      {"\xFF\xF4", "\x03"},  // IP is Ctrl-C
      {"\xFF\xF0"
       "q",
       "q"},                 // SE outside one is a no-op
      {"tail\xFF", "tail"},  // a command not yet complete
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {c.wire.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      EXPECT_EQ(decoded(c.wire, piece), c.data)
          << ::testing::PrintToString(std::string(c.wire)) << " in pieces of " << piece;
    }
  }
}

TEST(TelnetCodecTest, TheClientsWindowSizeIsKeptAndANoIsHeard) {
  const struct {
    std::string_view wire;
    std::optional<WindowSize> size;
    bool refused;
  } cases[] = {
      {"\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"sv, WindowSize{80, 24}, false},
      {"\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0"sv, WindowSize{255, 24}, false},
      {"\xFF\xFA\x1F\x01\x2C\x00\x32\xFF\xF0"sv, WindowSize{300, 50}, false},
      // The last size counts: the window changed.
      {"\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFA\x1F\x00\x84\x00\x2B\xFF\xF0"sv,
       WindowSize{132, 43}, false},
      {"\xFF\xFA\x1F\x00\x50\x00\xFF\xF0"sv, std::nullopt, false},          // too short
      {"\xFF\xFA\x1F\x00\x50\x00\x18\x00\xFF\xF0"sv, std::nullopt, false},  // too long
      {"\xFF\xFA\x18\x00\x50\x00\x18\xFF\xF0"sv, std::nullopt, false},      // another option
      {"\xFF\xFC\x1F"sv, std::nullopt, true},                               // WONT NAWS
      {"\xFF\xFE\x1F\xFF\xFC\x18"sv, std::nullopt, false},  // DONT NAWS, WONT another
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {c.wire.size(), std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.wire)) + " in pieces of " +
                   std::to_string(piece));
      TelnetDecoder decoder;
      std::string data;
      for (std::size_t at = 0; at < c.wire.size(); at += piece) {
        decodeTelnet(decoder, c.wire.substr(at, piece), data);
      }
      EXPECT_EQ(data, "");
      EXPECT_EQ(decoder.windowSize, c.size);
      EXPECT_EQ(decoder.windowSizeChanged, c.size.has_value());
      EXPECT_EQ(decoder.windowSizeRefused, c.refused);
    }
  }
}

TEST(TelnetCodecTest, EveryFFGoesOutDoubledAndRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\xFF\xFF\xFF";
  std::string wire;
  encodeTelnet(all, wire);
  EXPECT_EQ(wire.size(), all.size() + 4);
  EXPECT_TRUE(wire.ends_with("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"));
  EXPECT_EQ(decoded(wire, 1), all);
  EXPECT_EQ(decoded(wire, wire.size()), all);
}

}  // namespace
}  // namespace vantrel
