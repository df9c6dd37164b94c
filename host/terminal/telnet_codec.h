// Telnet on a caller's raw connection, in both directions, as plain procedures.
//
// Input: the commands a telnet client mixes into what the caller types are taken out whole
// and never become keys: IAC with a command byte (NOP, GA, AYT, ...), IAC WILL/WONT/DO/DONT
// with its option byte, and a subnegotiation IAC SB ... IAC SE with everything in it. IAC
// IAC is one data byte 0xFF. The telnet form of Ctrl-C, IAC IP, is the byte 3, which ends a
// run as Ctrl-C does. Nothing is answered: the BBS set up the session before it handed the
// connection over, and a door that renegotiated would upset what it set up.
//
// Output: every 0xFF byte goes out doubled (IAC IAC), so that the client shows it rather
// than take it for a command.
//
// A command may be split across reads; the decoder's state carries it over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::uint8_t kTelnetIac = 255;

struct TelnetDecoder {
  enum class State { data, command, option, subnegotiation, subnegotiationIac };
  State state = State::data;
};

// Appends the data bytes of `bytes` to `data`, taking out the commands.
void decodeTelnet(TelnetDecoder& decoder, std::string_view bytes, std::string& data);

// Appends `bytes` to `wire` with every 0xFF doubled.
void encodeTelnet(std::string_view bytes, std::string& wire);

}  // namespace vantrel
