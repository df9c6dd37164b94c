/*
 * Splits a caller's input into typed data and telnet commands one byte at a time, and escapes
 * output the other way. All progress lives in the TelnetDecoder, so each connection needs its own,
 * fed in order. Window news comes out through its fields; the two flags are set here but never
 * cleared.
 */
#include "host/terminal/telnet_codec.h"

namespace vantrel {
namespace {

// The command bytes that matter here.
constexpr std::uint8_t kSe = 240;  // end of a subnegotiation
constexpr std::uint8_t kIp = 244;  // interrupt process
constexpr std::uint8_t kSb = 250;  // start of a subnegotiation
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kNaws = 31;  // negotiate about window size

constexpr char kCtrlC = 3;

// A byte of the subnegotiation's body (0xFF already unescaped).
void subnegotiationByte(TelnetDecoder& decoder, std::uint8_t byte) {
  if (!decoder.option) {
    decoder.option = byte;
    decoder.sizeBytes = 0;
    return;
  }
  if (*decoder.option != kNaws) return;
  if (decoder.sizeBytes < decoder.size.size()) decoder.size[decoder.sizeBytes] = byte;
  // The count stops at 5, one past the array, so an overlong body can't pass for a four-byte size.
  if (decoder.sizeBytes <= decoder.size.size()) ++decoder.sizeBytes;
}

void subnegotiationEnded(TelnetDecoder& decoder) {
  // An empty subnegotiation leaves option unset, which equals no option code. Bytes 0, 80, 0, 25
  // give 80 columns and 25 rows.
  if (decoder.option == kNaws && decoder.sizeBytes == decoder.size.size()) {
    decoder.windowSize =
        WindowSize{decoder.size[0] << 8 | decoder.size[1], decoder.size[2] << 8 | decoder.size[3]};
    decoder.windowSizeChanged = true;
  }
  decoder.option.reset();
}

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
        // Set first, so a command without an option byte is dropped and data resumes; longer ones
        // override it below.
        decoder.state = State::data;
        if (byte == kTelnetIac) {
          data += c;
        } else if (byte == kIp) {
          data += kCtrlC;
        } else if (byte == kSb) {
          decoder.state = State::subnegotiation;
          decoder.option.reset();
        } else if (byte >= kWill && byte <= kDont) {
          // The range 251 to 254 includes DO (253). Its option byte must be swallowed too, or it
          // would arrive as a key.
          decoder.state = State::option;
          decoder.command = byte;
        }
        break;
      case State::option:
        decoder.state = State::data;
        if (byte == kNaws && decoder.command == kWont) decoder.windowSizeRefused = true;
        break;
      case State::subnegotiation:
        if (byte == kTelnetIac) {
          decoder.state = State::subnegotiationIac;
        } else {
          subnegotiationByte(decoder, byte);
        }
        break;
      case State::subnegotiationIac:
        // IAC SE ends it; IAC IAC is a 0xFF inside it; anything else is malformed and
        // ends nothing.
        decoder.state = State::subnegotiation;
        if (byte == kSe) {
          decoder.state = State::data;
          subnegotiationEnded(decoder);
        } else if (byte == kTelnetIac) {
          subnegotiationByte(decoder, byte);
        }
        break;
    }
  }
}

void encodeTelnet(std::string_view bytes, std::string& wire) {
  for (char c : bytes) {
    wire += c;
    // Where char is signed, 0xFF is -1 and would never match 255 without the cast.
    if (static_cast<std::uint8_t>(c) == kTelnetIac) wire += c;
  }
}

}  // namespace vantrel
