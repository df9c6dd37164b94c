#include "host/screen/snapshot_html.h"

#include <cstdint>
#include <cstdio>

#include "host/os/utf8.h"
#include "host/screen/cp437_text.h"
#include "host/screen/screen_model.h"

namespace vantrel {
namespace {

// Each cell 8 x 16 pixels: a monospaced font advances about 0.6 of its size (0.602 for the
// first of the fonts named). The browser's zoom scales every size alike. A background other
// than black reaches a little beyond its row, so that rows of one colour meet without a seam
// at any zoom; the row below is painted over the overlap. Light grey on black is the
// <pre>'s own.
constexpr std::string_view kStyleTop =
    ":root{color-scheme:dark}"
    "html{background:#000}"
    "body{margin:0;padding:0}"
    "pre{margin:0 auto;padding:0;width:max-content;"
    "font:13.29px/16px 'DejaVu Sans Mono','Liberation Mono','Noto Sans Mono',"
    "'Courier New',monospace;"
    "font-kerning:none;font-variant-ligatures:none;"
    "color:#aaa;background:#000;tab-size:1}"
    ".b{animation:blink 1s step-end infinite}"
    "@keyframes blink{50%{color:transparent}}"
    "@media (prefers-reduced-motion:reduce){.b{animation:none}}";

std::string hexColour(const RgbColour& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

std::string style() {
  std::string css(kStyleTop);
  for (int i = 0; i < 16; ++i) {
    css += ".f" + std::to_string(i) + "{color:" + hexColour(kPcPalette[i]) + "}";
  }
  for (int i = 1; i < 8; ++i) {
    css +=
        ".g" + std::to_string(i) + "{background:" + hexColour(kPcPalette[i]) + ";padding:.04em 0}";
  }
  return css;
}

// Shades, box drawing and blocks: the art's lines and fills, no letters among them.
bool isArt(std::uint8_t cp437) {
  return cp437 >= 0xB0 && cp437 <= 0xDF;
}

void appendEscaped(std::string& to, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<':
        to += "&lt;";
        break;
      case '>':
        to += "&gt;";
        break;
      case '&':
        to += "&amp;";
        break;
      case '"':
        to += "&quot;";
        break;
      default:
        to += c;
    }
  }
}

std::string shownTitle(std::string_view title) {
  std::string shown;
  while (!title.empty()) {
    char32_t point = static_cast<unsigned char>(title[0]);
    const std::size_t length = point < 0x80 ? 1 : utf8Sequence(title, point);
    if (length == 0) {
      shown += "\uFFFD";
      title.remove_prefix(1);
      continue;
    }
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
      shown += ' ';  // a control byte, a C1 control
    } else {
      appendEscaped(shown, title.substr(0, length));
    }
    title.remove_prefix(length);
  }
  return shown;
}

// A run of cells that share their colours and whether they are art.
struct Run {
  std::uint8_t attribute;
  bool art;
  bool operator==(const Run&) const = default;
};

// A run in light grey on black, the <pre>'s own colours, needs no classes.
std::string classesOf(std::uint8_t attribute) {
  std::string classes;
  auto add = [&](std::string_view name) {
    if (!classes.empty()) classes += ' ';
    classes += name;
  };
  if ((attribute & 0x0F) != 7) add("f" + std::to_string(attribute & 0x0F));
  if ((attribute & 0x70) != 0) add("g" + std::to_string(attribute >> 4 & 7));
  if ((attribute & 0x80) != 0) add("b");
  return classes;
}

bool needsSpan(const Run& run) {
  return run.art || (run.attribute & 0x7F) != 0x07 || (run.attribute & 0x80) != 0;
}

void openRun(std::string& html, const Run& run) {
  if (!needsSpan(run)) return;
  html += "<span";
  if (std::string classes = classesOf(run.attribute); !classes.empty()) {
    html += " class=\"" + classes + "\"";
  }
  if (run.art) html += " aria-hidden=\"true\"";
  html += '>';
}

void closeRun(std::string& html, const Run& run) {
  if (needsSpan(run)) html += "</span>";
}

void appendRow(std::string& html, const ScreenGrid& grid, int row) {
  Run current{0x07, false};
  for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
    const Cell& cell = grid.at(column, row);
    const Run run{cell.attribute, isArt(cell.character)};
    if (run != current) {
      closeRun(html, current);
      openRun(html, run);
      current = run;
    }
    appendEscaped(html, cp437ToUtf8(cell.character));
  }
  closeRun(html, current);
  html += '\n';
}

}  // namespace

std::string snapshotPageTitle(std::string_view boardName) {
  return boardName.empty() ? "Last callers" : std::string(boardName) + ": last callers";
}

std::string snapshotHtml(const ScreenGrid& grid, std::string_view title) {
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += shownTitle(title);
  html += "</title>\n<style>";
  html += style();
  html += "</style>\n</head>\n<body>\n<pre>";
  for (int row = 1; row <= ScreenGrid::kRows; ++row) appendRow(html, grid, row);
  html += "</pre>\n</body>\n</html>\n";
  return html;
}

}  // namespace vantrel
