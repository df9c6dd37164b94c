#include "host/screen/screen_model.h"

#include <vterm.h>

#include <cassert>
#include <new>
#include <unordered_map>

#include "host/screen/cp437_text.h"
#include "host/screen/pc_colours.h"

namespace vantrel {

// Index 6 is the PC's brown, not the dark yellow of ANSI palettes.
const std::array<RgbColour, 16> kPcPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

namespace {

char32_t decodeUtf8(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t ch = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) ch = ch << 6 | (static_cast<unsigned char>(text[k]) & 0x3F);
  return ch;
}

// Each character back to its code page 437 byte, the pictures of the control bytes
// included (the hosts draw those bytes as their pictures).
std::uint8_t cp437From(char32_t ch) {
  if (ch >= 0x20 && ch <= 0x7E) return static_cast<std::uint8_t>(ch);
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> map;
    for (int byte = 0x01; byte <= 0xFF; ++byte) {
      map.emplace(decodeUtf8(cp437ToUtf8(static_cast<std::uint8_t>(byte))),
                  static_cast<std::uint8_t>(byte));
    }
    return map;
  }();
  auto found = reverse.find(ch);
  return found == reverse.end() ? '?' : found->second;
}

void appendUtf8(std::string& to, char32_t ch) {
  if (ch < 0x80) {
    to += static_cast<char>(ch);
  } else if (ch < 0x800) {
    to += static_cast<char>(0xC0 | ch >> 6);
    to += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    to += static_cast<char>(0xE0 | ch >> 12);
    to += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    to += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    to += static_cast<char>(0xF0 | ch >> 18);
    to += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    to += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    to += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::uint8_t nearestPcColour(const VTermColor& rgb) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = rgb.rgb.red - kPcPalette[i].red;
    long dg = rgb.rgb.green - kPcPalette[i].green;
    long db = rgb.rgb.blue - kPcPalette[i].blue;
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t pcColour(const VTermScreen* screen, VTermColor colour, std::uint8_t ifDefault) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return ifDefault;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    return static_cast<std::uint8_t>(pcColourOf(colour.indexed.idx));
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return nearestPcColour(colour);
}

VTermColor vtermRgb(const RgbColour& colour) {
  VTermColor converted;
  vterm_color_rgb(&converted, colour.red, colour.green, colour.blue);
  return converted;
}

}  // namespace

// What libvterm tells the model: a change of cells, a line scrolled off the top.
struct ScreenModel::Callbacks {
  static int damage(VTermRect, void* model) {
    ++static_cast<ScreenModel*>(model)->revision_;
    return 1;
  }
  static int scrolledOff(int, const VTermScreenCell*, void* model) {
    ++static_cast<ScreenModel*>(model)->scrolledLines_;
    return 1;
  }
  static constexpr VTermScreenCallbacks kTable = {
      .damage = damage,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = nullptr,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = scrolledOff,
      .sb_popline = nullptr,
  };
};

void ScreenModel::VTermDeleter::operator()(VTerm* terminal) const {
  vterm_free(terminal);
}

ScreenModel::ScreenModel(Charset input, int columns, int rows)
    : input_(input), columns_(columns), rows_(rows), terminal_(vterm_new(rows, columns)) {
  if (!terminal_) throw std::bad_alloc();
  vterm_set_utf8(terminal_.get(), 1);
  screen_ = vterm_obtain_screen(terminal_.get());
  vterm_screen_set_callbacks(screen_, &Callbacks::kTable, this);
  vterm_screen_reset(screen_, 1);
  VTermState* state = vterm_obtain_state(terminal_.get());
  for (int ansi = 0; ansi < 16; ++ansi) {
    VTermColor colour = vtermRgb(kPcPalette[pcColourOf(ansi)]);
    vterm_state_set_palette_color(state, ansi, &colour);
  }
  VTermColor foreground = vtermRgb(kPcPalette[7]);
  VTermColor background = vtermRgb(kPcPalette[0]);
  vterm_state_set_default_colors(state, &foreground, &background);
  vterm_state_set_bold_highbright(state, 1);
}

ScreenModel::~ScreenModel() = default;

namespace {

bool continuesCharacter(char byte) {
  return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

// How much of `bytes` ends on a whole UTF-8 character: what follows is the start of one
// whose other bytes are still to come.
std::size_t wholeCharacters(std::string_view bytes) {
  std::size_t start = bytes.size();
  while (start > 0 && bytes.size() - start < 4 && continuesCharacter(bytes[start - 1])) --start;
  if (start == 0) return bytes.size();
  const auto lead = static_cast<std::uint8_t>(bytes[start - 1]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return bytes.size() - (start - 1) < length ? start - 1 : bytes.size();
}

// libvterm 0.1.4 keeps the characters of one write on its stack: a write of megabytes (a
// large screen file) overflows it, so the bytes go in pieces. It also garbles a character
// whose bytes come in two writes, so every piece ends on a whole character.
void writeInPieces(VTerm* terminal, std::string_view bytes) {
  constexpr std::size_t kPiece = 64 * 1024;
  while (!bytes.empty()) {
    std::string_view piece = bytes.substr(0, kPiece);
    if (piece.size() < bytes.size()) piece = piece.substr(0, wholeCharacters(piece));
    if (piece.empty()) piece = bytes.substr(0, kPiece);
    vterm_input_write(terminal, piece.data(), piece.size());
    bytes.remove_prefix(piece.size());
  }
}

}  // namespace

void ScreenModel::feed(std::string_view bytes) {
  if (input_ == Charset::utf8) {
    // A character cut at the end of these bytes waits for the rest of it.
    std::string joined = std::move(partial_);
    joined += bytes;
    const std::size_t whole = wholeCharacters(joined);
    partial_ = joined.substr(whole);
    writeInPieces(terminal_.get(), std::string_view(joined).substr(0, whole));
    return;
  }
  // Escape sequences are plain ASCII, so every byte from 0x80 up is a character; the bytes
  // below are controls or ASCII and go in as they are.
  std::string converted;
  converted.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      converted += cp437ToUtf8(byte);
    }
  }
  writeInPieces(terminal_.get(), converted);
}

ScreenCell ScreenModel::cell(int column, int row) const {
  assert(column >= 1 && column <= columns_ && row >= 1 && row <= rows_);
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ScreenCell cell;
  // An erased cell holds 0, the right half of a double-width character (uint32_t)-1.
  char32_t ch = raw.chars[0];
  cell.character = (ch == 0 || ch == static_cast<char32_t>(-1)) ? U' ' : ch;
  cell.cp437 = cp437From(cell.character);
  cell.foreground = pcColour(screen_, raw.fg, raw.attrs.bold ? 15 : 7);
  cell.background = pcColour(screen_, raw.bg, 0);
  if (raw.attrs.reverse) std::swap(cell.foreground, cell.background);
  cell.blink = raw.attrs.blink;
  return cell;
}

std::string ScreenModel::rowText(int row) const {
  return textAt(1, row, columns_);
}

std::string ScreenModel::textAt(int column, int row, int length) const {
  std::string text;
  for (int c = column; c < column + length && c <= columns_; ++c) {
    appendUtf8(text, cell(c, row).character);
  }
  return text;
}

std::pair<int, int> ScreenModel::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
  return {position.col + 1, position.row + 1};
}

}  // namespace vantrel
