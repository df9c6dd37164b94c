#include "screens/caller_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "screens/prompts.h"

namespace vantrel {

namespace {
constexpr std::string_view kTitle =
    "Vantrel V3.00  \xB3  The last callers of this board, newest first"
    "                  ";
static_assert(kTitle.size() == 80);
}  // namespace

const std::string_view kTitleLine = kTitle;

namespace {

constexpr std::array<const char*, 13> kMonthNames = {
    "???", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* monthName(std::uint8_t month) {
  return month <= 12 ? kMonthNames[month] : "???";
}

// A row below the first, kept within the 16 bits the host takes; far rows stay far.
std::int16_t rowBelow(std::int16_t first, int r) {
  int row = first + r;
  return static_cast<std::int16_t>(std::clamp<int>(row, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

void drawPageFrame(HostServices& host, const ListConfig& config) {
  host.printText("\f");
  host.showScreenFile(config.ansiname, "");
  host.setColor(0x1F);
  host.gotoXY(1, 1);
  printTitleLine(host, 1, 1, kTitleLine);
}

void placeColumn(HostServices& host, std::int16_t colour, std::int16_t column, std::int16_t row,
                 int r) {
  host.setColor(static_cast<std::uint8_t>(colour & 0xFF));
  host.gotoXY(column, rowBelow(row, r));
}

void drawCaller(HostServices& host, const ListConfig& c, const CallerRecord& record, bool useAlias,
                int r) {
  if (c.showname == 1) {
    placeColumn(host, c.farbe1, c.namesx, c.namesy, r);
    host.printText(displayableName(useAlias ? record.alias : record.name));
  }
  if (c.showdate == 1) {
    placeColumn(host, c.farbe2, c.datex, c.datey, r);
    printFormatted(host, "%02d %3.3s", record.loginDay, monthName(record.loginMonth));
  }
  if (c.showtimein == 1) {
    placeColumn(host, c.farbe3, c.timeinx, c.timeiny, r);
    printFormatted(host, "%02d:%02d", record.loginHour, record.loginMinute);
  }
  if (c.showminus == 1) {
    placeColumn(host, c.farbe4, c.minusx, c.minusy, r);
    host.printText("-");
  }
  if (c.showtimeout == 1) {
    placeColumn(host, c.farbe5, c.timeoutx, c.timeouty, r);
    printFormatted(host, "%02d:%02d", record.logoutHour, record.logoutMinute);
  }
  if (c.showonline == 1) {
    placeColumn(host, c.farbe6, c.onlinex, c.onliney, r);
    printFormatted(host, "(%3d')", minutesOnline(record));
  }
  if (c.shownode == 1) {
    placeColumn(host, c.farbe7, c.nodex, c.nodey, r);
    printFormatted(host, "%3d", record.node);
  }
  if (c.showbaud == 1) {
    placeColumn(host, c.farbe8, c.baudx, c.baudy, r);
    printFormatted(host, "%5ld", static_cast<long>(record.baud));
  }
}

void pagePrompt(HostServices& host, const ListConfig& config) {
  if (config.delay > 0) {
    animatedPrompt(host, config.moretext, config.morex, config.morey, config.delay);
  } else {
    staticPrompt(host, config.moretext, config.morex, config.morey);
  }
}

}  // namespace

std::string displayableName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x01 && byte <= 0x1F) || byte == 0x7F) c = '?';
  }
  return shown;
}

int minutesOnline(const CallerRecord& record) {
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
    if (r == config.userperscreen && i + 1 != records.size()) {
      pagePrompt(host, config);
      drawPageFrame(host, config);
      r = 0;
    }
  }
}

}  // namespace vantrel
