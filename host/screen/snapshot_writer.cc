#include "host/screen/snapshot_writer.h"

#include <ansilove.h>
#include <dlfcn.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/os/file_io.h"
#include "host/screen/cp437_text.h"
#include "host/screen/pc_colours.h"
#include "host/screen/snapshot_html.h"

namespace vantrel {
namespace {

constexpr std::size_t kSauceSize = 128;
constexpr char kEndOfFile = 0x1A;

// The SGR sequence that sets `cell`'s colours from a reset, so no viewer has to know how to
// turn bright or blink off again.
std::string selectGraphics(const ScreenCell& cell) {
  std::string sgr = "\x1b[0;";
  if (cell.foreground >= 8) sgr += "1;";
  if (cell.blink) sgr += "5;";
  sgr += '3';
  sgr += static_cast<char>('0' + ansiColourOf(cell.foreground));
  sgr += ";4";
  sgr += static_cast<char>('0' + ansiColourOf(cell.background));
  sgr += 'm';
  return sgr;
}

void appendField(std::string& to, std::string_view text, std::size_t width, char pad) {
  std::string field(text.substr(0, width));
  field.resize(width, pad);
  to += field;
}

void appendLittleEndian(std::string& to, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string sauceRecord(std::string_view title, std::string_view date, std::size_t artSize) {
  std::string sauce = "SAUCE00";
  appendField(sauce, title, 35, ' ');
  appendField(sauce, "", 20, ' ');  // author
  appendField(sauce, "", 20, ' ');  // group
  appendField(sauce, date, 8, ' ');
  appendLittleEndian(sauce, static_cast<std::uint32_t>(artSize), 4);
  sauce += '\x01';  // character data
  sauce += '\x01';  // ANSi
  appendLittleEndian(sauce, ScreenModel::kColumns, 2);
  appendLittleEndian(sauce, ScreenModel::kRows, 2);
  appendLittleEndian(sauce, 0, 4);  // TInfo3, TInfo4
  sauce += '\x00';                  // no comment lines
  sauce += '\x02';                  // blink kept; 8-pixel letter spacing
  appendField(sauce, "IBM VGA", 22, '\0');
  // Invariant: a SAUCE record is exactly 128 bytes.
  assert(sauce.size() == kSauceSize);
  return sauce;
}

// Whole or not at all, renamed over the old file: a web server serving the directory never
// hands out half a page.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  OsStatus written = replaceWholeFile(path, bytes);
  if (!written.ok()) throw written.error();
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  return date;
}

// libansilove, loaded when the first picture is made. Linked in, it and the fifty libraries
// it needs would be loaded at every start of vantrel, which would cost a run of the plug-in
// ten times what the run itself costs.
struct Ansilove {
  decltype(&ansilove_init) init;
  decltype(&ansilove_clean) clean;
  decltype(&ansilove_error) error;
  decltype(&ansilove_loadfile) loadfile;
  decltype(&ansilove_ansi) ansi;
};

template <typename Function>
void bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (function == nullptr)
    throw OsError{"load libansilove", {}, 0, std::string("it has no ") + name};
}

// libansilove by its soname, through the normal library search, so that an update of the
// library (a new minor version, another file name) is found; else the file the program was
// built against. The message says why the soname was not found.
void* openAnsilove() {
  if (void* library = ::dlopen(VANTREL_ANSILOVE_SONAME, RTLD_NOW | RTLD_LOCAL)) return library;
  const std::string byName = ::dlerror();
  if (void* library = ::dlopen(VANTREL_ANSILOVE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) return library;
  throw OsError{"load libansilove", {}, 0, byName};
}

const Ansilove& loadAnsilove() {
  static const Ansilove loaded = [] {
    void* library = openAnsilove();
    Ansilove functions;
    bind(library, "ansilove_init", functions.init);
    bind(library, "ansilove_clean", functions.clean);
    bind(library, "ansilove_error", functions.error);
    bind(library, "ansilove_loadfile", functions.loadfile);
    bind(library, "ansilove_ansi", functions.ansi);
    return functions;
  }();
  return loaded;
}

// libansilove's working state, cleaned up however rendering ends.
struct AnsiloveContext {
  const Ansilove& call = loadAnsilove();
  ansilove_ctx context{};
  ansilove_options options{};
  AnsiloveContext() {
    if (call.init(&context, &options) != 0) throw OsError{"start libansilove", {}, 0, "it failed"};
  }
  AnsiloveContext(const AnsiloveContext&) = delete;
  AnsiloveContext& operator=(const AnsiloveContext&) = delete;
  ~AnsiloveContext() { call.clean(&context); }

  [[noreturn]] void fail(std::string_view operation, const std::filesystem::path& path) {
    const char* reason = call.error(&context);
    throw OsError{std::string(operation), path, 0, reason ? reason : "libansilove failed"};
  }
};

}  // namespace

std::string screenText(const ScreenModel& screen) {
  std::string text;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    text += screen.rowText(row);
    text += '\n';
  }
  return text;
}

std::string screenAnsiArt(const ScreenModel& screen, std::string_view title,
                          std::string_view date) {
  std::string art = "\x1b[0m";
  ScreenCell current;  // what the reset leaves: light grey on black
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    art += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      ScreenCell cell = screen.cell(column, row);
      if (cell.attribute() != current.attribute()) {
        art += selectGraphics(cell);
        current = cell;
      }
      // A viewer would obey a control byte, not show its picture.
      art += isControlByte(cell.cp437) ? '?' : static_cast<char>(cell.cp437);
    }
  }
  art += "\x1b[0m";
  std::size_t artSize = art.size();
  art += kEndOfFile;
  art += sauceRecord(title, date, artSize);
  return art;
}

std::string_view ansiArtBody(std::string_view file) {
  return file.substr(0, file.find(kEndOfFile));
}

namespace {

// Failures below are thrown as the OsError they are (from the file writes, from
// libansilove) and caught by the two operations this file offers, which return them.
template <typename Work>
OsStatus returningFailures(Work work) {
  try {
    work();
  } catch (const OsError& error) {
    return error;
  }
  return {};
}

void renderPng(const std::filesystem::path& ansPath, const std::filesystem::path& pngPath) {
  AnsiloveContext ansilove;
  ansilove.options.columns = ScreenModel::kColumns;
  ansilove.options.font = ANSILOVE_FONT_CP437;
  ansilove.options.bits = 8;
  ansilove.options.icecolors = false;
  if (ansilove.call.loadfile(&ansilove.context, ansPath.c_str()) != 0) {
    ansilove.fail("read", ansPath);
  }
  if (ansilove.call.ansi(&ansilove.context, &ansilove.options) != 0) {
    ansilove.fail("render", ansPath);
  }
  const ansilove_png& png = ansilove.context.png;
  if (png.buffer == nullptr || png.length <= 0) ansilove.fail("render", ansPath);
  writeFile(pngPath, std::string_view(reinterpret_cast<const char*>(png.buffer),
                                      static_cast<std::size_t>(png.length)));
}

ScreenGrid screenGrid(const ScreenModel& screen) {
  ScreenGrid grid;
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      const ScreenCell cell = screen.cell(column, row);
      grid.at(column, row) = Cell{cell.cp437, cell.attribute()};
    }
  }
  return grid;
}

}  // namespace

OsStatus writeSnapshot(const ScreenModel& screen, const std::filesystem::path& directory,
                       int number, std::string_view pageTitle) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "%03d", number);
  const std::filesystem::path base = directory / stem;
  return returningFailures([&] {
    writeFile(base.string() + ".txt", screenText(screen));
    const std::filesystem::path ansPath = base.string() + ".ans";
    writeFile(ansPath, screenAnsiArt(screen, std::string("Vantrel screen ") + stem, today()));
    writeFile(base.string() + ".html", snapshotHtml(screenGrid(screen), pageTitle));
    renderPng(ansPath, base.string() + ".png");  // the web page needs no libansilove
  });
}

}  // namespace vantrel
