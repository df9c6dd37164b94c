/*
 * Draws the caller list page by page through host calls. showCallerList draws the frame, then
 * hands each record to drawCaller, which walks the column table and sends colour, position and
 * text for each column shown. The row counter restarts with each new frame, while the index into
 * the records runs on.
 */
#include "screens/caller_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "screens/prompts.h"

namespace vantrel {

namespace {
// The hex escape ends at the space behind it; a hex digit placed directly there would be read as
// part of the escape.
constexpr std::string_view kTitle =
    "Vantrel V3.00  \xB3  The last callers of this board, newest first"
    "                  ";
// Trailing spaces make up the width, so a change of wording needs the padding adjusted by as much.
static_assert(kTitle.size() == 80);
}  // namespace

// A namespace-scope const is local to its source file by default; the extern declaration in the
// header is what lets others link to this one.
const std::string_view kTitleLine = kTitle;

namespace {

constexpr std::array<const char*, 13> kMonthNames = {
    "???", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* monthName(std::uint8_t month) {
  return month <= 12 ? kMonthNames[month] : "???";
}

// A row below the first, kept within the 16 bits the host takes; far rows stay far.
std::int16_t rowBelow(std::int16_t first, int r) {
  // Added as int, so that 32760 + 9 gives 32769 and is cut to 32767 instead of wrapping to a
  // negative row.
  int row = first + r;
  return static_cast<std::int16_t>(std::clamp<int>(row, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

void drawPageFrame(HostServices& host, const ListConfig& config) {
  host.printText("\f");
  host.showScreenFile(config.ansiname, "");
  // Set after the background screen, so the title comes out in 0x1F whatever colour was in force
  // before.
  host.setColor(0x1F);
  host.gotoXY(1, 1);
  printTitleLine(host, 1, 1, kTitleLine);
}

void placeColumn(HostServices& host, std::int16_t colour, std::int16_t column, std::int16_t row,
                 int r) {
  host.setColor(static_cast<std::uint8_t>(colour & 0xFF));
  host.gotoXY(column, rowBelow(row, r));
}

// One column of a caller's row: the keys that show it, colour it and place it, and its text.
struct Column {
  // Pointers to members let one constant table serve whichever config drawCaller is given.
  std::int16_t ListConfig::*show;  // exactly 1 shows the column
  std::int16_t ListConfig::*colour;
  std::int16_t ListConfig::*column;
  std::int16_t ListConfig::*row;  // of the page's first caller
  // The table's lambdas capture nothing, which is what lets them convert to this plain function
  // pointer.
  void (*print)(HostServices& host, const CallerRecord& record, bool useAlias);
};

// The columns in the order they are drawn.
constexpr Column kColumns[] = {
    {&ListConfig::showname, &ListConfig::farbe1, &ListConfig::namesx, &ListConfig::namesy,
     [](HostServices& host, const CallerRecord& record, bool useAlias) {
       host.printText(displayableName(useAlias ? record.alias : record.name));
     }},
    {&ListConfig::showdate, &ListConfig::farbe2, &ListConfig::datex, &ListConfig::datey,
     [](HostServices& host, const CallerRecord& record, bool) {
       printFormatted(host, "%02d %3.3s", record.loginDay, monthName(record.loginMonth));
     }},
    {&ListConfig::showtimein, &ListConfig::farbe3, &ListConfig::timeinx, &ListConfig::timeiny,
     [](HostServices& host, const CallerRecord& record, bool) {
       printFormatted(host, "%02d:%02d", record.loginHour, record.loginMinute);
     }},
    {&ListConfig::showminus, &ListConfig::farbe4, &ListConfig::minusx, &ListConfig::minusy,
     [](HostServices& host, const CallerRecord&, bool) { host.printText("-"); }},
    {&ListConfig::showtimeout, &ListConfig::farbe5, &ListConfig::timeoutx, &ListConfig::timeouty,
     [](HostServices& host, const CallerRecord& record, bool) {
       printFormatted(host, "%02d:%02d", record.logoutHour, record.logoutMinute);
     }},
    {&ListConfig::showonline, &ListConfig::farbe6, &ListConfig::onlinex, &ListConfig::onliney,
     [](HostServices& host, const CallerRecord& record, bool) {
       printFormatted(host, "(%3d')", minutesOnline(record));
     }},
    {&ListConfig::shownode, &ListConfig::farbe7, &ListConfig::nodex, &ListConfig::nodey,
     [](HostServices& host, const CallerRecord& record, bool) {
       printFormatted(host, "%3d", record.node);
     }},
    {&ListConfig::showbaud, &ListConfig::farbe8, &ListConfig::baudx, &ListConfig::baudy,
     [](HostServices& host, const CallerRecord& record, bool) {
       // The cast gives %ld the long it requires, whatever integer type the record uses.
       printFormatted(host, "%5ld", static_cast<long>(record.baud));
     }},
};

// Caller `r` of the page (from 0), one row below the caller before.
void drawCaller(HostServices& host, const ListConfig& config, const CallerRecord& record,
                bool useAlias, int r) {
  for (const Column& column : kColumns) {
    // A hidden column sends nothing at all, so the colour and cursor stay as the last shown column
    // left them.
    if (config.*column.show != 1) continue;
    placeColumn(host, config.*column.colour, config.*column.column, config.*column.row, r);
    column.print(host, record, useAlias);
  }
}

void pagePrompt(HostServices& host, const ListConfig& config) {
  // The delay is also the number of key polls per pulse step, which animatedPrompt requires to be
  // above 0.
  if (config.delay > 0) {
    animatedPrompt(host, config.moretext, config.morex, config.morey, config.delay);
  } else {
    staticPrompt(host, config.moretext, config.morex, config.morey);
  }
}

}  // namespace

// Replaces byte for byte, so the length stays the same: "\x1B[2J" becomes "?[2J". Bytes from 0x80
// up pass unchanged.
std::string displayableName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x01 && byte <= 0x1F) || byte == 0x7F) c = '?';
  }
  return shown;
}

int minutesOnline(const CallerRecord& record) {
  // 23:50 to 00:10 gives -1380 - 40 = -1420, and adding 1440 makes 20. A single day is added, so
  // times out of range can still end up negative.
  int minutes =
      (record.logoutHour - record.loginHour) * 60 + (record.logoutMinute - record.loginMinute);
  return minutes < 0 ? minutes + 1440 : minutes;
}

void showCallerList(HostServices& host, const ListConfig& config,
                    std::span<const CallerRecord> records, bool useAlias) {
  drawPageFrame(host, config);
  int r = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    drawCaller(host, config, records[i], useAlias, r);
    ++r;
    // The second test keeps the prompt away from the end of the list: at 12 a page, 24 callers
    // wait once and 25 twice. Since r is at least 1 here, a userperscreen of 0 or less never
    // matches and the list stays one page.
    if (r == config.userperscreen && i + 1 != records.size()) {
      pagePrompt(host, config);
      drawPageFrame(host, config);
      r = 0;
    }
  }
}

}  // namespace vantrel
