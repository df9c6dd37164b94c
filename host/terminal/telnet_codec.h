// Telnet on a caller's raw connection, in both directions, as plain procedures.
//
// Input: the commands a telnet client mixes into what the caller types are taken out whole
// and never become keys: IAC with a command byte (NOP, GA, AYT, ...), IAC WILL/WONT/DO/DONT
// with its option byte, and a subnegotiation IAC SB ... IAC SE with everything in it. IAC
// IAC is one data byte 0xFF. The telnet form of Ctrl-C, IAC IP, is the byte 3, which ends a
// run as Ctrl-C does. A subnegotiation is never kept whole: only the four bytes of a window
// size are, whatever its length.
//
// The one question the door asks is the size of the caller's window (kAskWindowSize, IAC DO
// NAWS); the client answers IAC WILL NAWS and then sends the size (IAC SB NAWS width height
// IAC SE, each a 16-bit number, high byte first), again whenever the window changes, or
// IAC WONT NAWS. The decoder keeps the last size and whether the client refused. Nothing
// else is asked or answered: the BBS set up the session before it handed the connection
// over, and a door that renegotiated would upset what it set up.
//
// Output: every 0xFF byte goes out doubled (IAC IAC), so that the client shows it rather
// than take it for a command.
//
// A command may be split across reads; the decoder's state carries it over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::uint8_t kTelnetIac = 255;

// IAC DO NAWS: please tell the size of your window.
inline constexpr std::string_view kAskWindowSize = "\xFF\xFD\x1F";

struct WindowSize {
  int columns;
  int rows;
  bool operator==(const WindowSize&) const = default;
};

struct TelnetDecoder {
  enum class State { data, command, option, subnegotiation, subnegotiationIac };
  State state = State::data;
  std::uint8_t command = 0;  // WILL, WONT, DO or DONT, while its option byte is awaited
  // The subnegotiation being read: its option (once read), and a window size's bytes.
  std::optional<std::uint8_t> option;
  std::array<std::uint8_t, 4> size{};
  std::size_t sizeBytes = 0;  // how many came (more than 4: not a window size)

  std::optional<WindowSize> windowSize;  // the last size the client sent
  bool windowSizeChanged = false;        // a size came since this was last cleared
  bool windowSizeRefused = false;        // the client said IAC WONT NAWS
};

// Appends the data bytes of `bytes` to `data`, taking out the commands.
void decodeTelnet(TelnetDecoder& decoder, std::string_view bytes, std::string& data);

// Appends `bytes` to `wire` with every 0xFF doubled.
void encodeTelnet(std::string_view bytes, std::string& wire);

}  // namespace vantrel
