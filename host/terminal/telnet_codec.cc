#include "host/terminal/telnet_codec.h"

namespace vantrel {
namespace {

// The command bytes that matter here.
constexpr std::uint8_t kSe = 240;  // end of a subnegotiation
constexpr std::uint8_t kIp = 244;  // interrupt process
constexpr std::uint8_t kSb = 250;  // start of a subnegotiation
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;

constexpr char kCtrlC = 3;

}  // namespace

void decodeTelnet(TelnetDecoder& decoder, std::string_view bytes, std::string& data) {
  using State = TelnetDecoder::State;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (decoder.state) {
      case State::data:
        if (byte == kTelnetIac) {
          decoder.state = State::command;
        } else {
          data += c;
        }
        break;
      case State::command:
        decoder.state = State::data;
        if (byte == kTelnetIac) {
          data += c;
        } else if (byte == kIp) {
          data += kCtrlC;
        } else if (byte == kSb) {
          decoder.state = State::subnegotiation;
        } else if (byte >= kWill && byte <= kDont) {
          decoder.state = State::option;
        }
        break;
      case State::option:
        decoder.state = State::data;
        break;
      case State::subnegotiation:
        if (byte == kTelnetIac) decoder.state = State::subnegotiationIac;
        break;
      case State::subnegotiationIac:
        // IAC SE ends it; IAC IAC is a 0xFF inside it; anything else is malformed and
        // ends nothing.
        decoder.state = byte == kSe ? State::data : State::subnegotiation;
        break;
    }
  }
}

void encodeTelnet(std::string_view bytes, std::string& wire) {
  for (char c : bytes) {
    wire += c;
    if (static_cast<std::uint8_t>(c) == kTelnetIac) wire += c;
  }
}

}  // namespace vantrel
