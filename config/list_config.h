// The operator's layout of the caller list, read once from VANTREL.INI at the start of a run
// and never changed after. One field per INI key, under the key's name (the key "show[-]"
// is the field showminus). Texts are code page 437 bytes; every number is signed 16-bit.
// Colours are PC text attributes used by their low 8 bits (256 acts as 0). A row key gives
// the row of a page's first caller; each further caller on the page stands one row lower.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "host/host_services.h"

namespace vantrel {

struct ListConfig {
  std::string bbsname;    // the board's name; read, not shown
  std::string ansiname;   // host screen file drawn behind every page
  std::string entertext;  // the closing prompt
  std::string
      moretext;  // the prompt between pages; default "-=\xF0=- Press any key for more -=\xF0=-"
  std::int16_t userperscreen = 12;  // callers a page; 0 or less: one page however long
  std::int16_t entries = 0;         // callers to show when 1..249, else 10 (negative: none)
  std::int16_t enterx = 0;          // column of the closing prompt
  std::int16_t entery = 0;          // row of the closing prompt (22 at the most)
  std::int16_t morex = 0;           // column of the page prompt; default enterx
  std::int16_t morey = 0;           // row of the page prompt; default entery
  std::int16_t delay = 50;  // key polls a step of the pulsing prompts; 0 or less: still prompts
  std::int16_t farbe1 = 0;  // colour of the name column
  std::int16_t farbe2 = 0;  // colour of the date column
  std::int16_t farbe3 = 0;  // colour of the login time column
  std::int16_t farbe4 = 0;  // colour of the "-" column
  std::int16_t farbe5 = 0;  // colour of the logout time column
  std::int16_t farbe6 = 0;  // colour of the minutes online column
  std::int16_t farbe7 = 0;  // colour of the node column
  std::int16_t farbe8 = 0;  // colour of the speed column
  std::int16_t namesx = 0;  // column and first row of the name column
  std::int16_t namesy = 0;
  std::int16_t datex = 0;  // of the date column
  std::int16_t datey = 0;
  std::int16_t timeinx = 0;  // of the login time column
  std::int16_t timeiny = 0;
  std::int16_t timeoutx = 0;  // of the logout time column
  std::int16_t timeouty = 0;
  std::int16_t onlinex = 0;  // of the minutes online column
  std::int16_t onliney = 0;
  std::int16_t baudx = 0;  // of the speed column
  std::int16_t baudy = 0;
  std::int16_t minusx = 0;  // of the "-" column
  std::int16_t minusy = 0;
  std::int16_t nodex = 0;  // of the node column
  std::int16_t nodey = 0;
  std::int16_t showname = 1;  // exactly 1 shows a column; anything else hides it
  std::int16_t showdate = 1;
  std::int16_t showtimein = 1;
  std::int16_t showtimeout = 1;
  std::int16_t showonline = 1;
  std::int16_t showbaud = 1;
  std::int16_t showminus = 1;
  std::int16_t shownode = 1;

  bool operator==(const ListConfig&) const = default;
};

// A mandatory key that VANTREL.INI lacks, as error screen 001 names it ("FARBE1").
struct MissingKey {
  std::string errorName;
  bool operator==(const MissingKey&) const = default;
};

// Reads every key of VANTREL.INI in configDirectory through the host, in a fixed order,
// and returns the settings, or the first mandatory key that is missing. Shows nothing: the
// run's loader (run/load_config.h) shows the error screen.
std::variant<ListConfig, MissingKey> readListConfig(HostServices& host);

}  // namespace vantrel
