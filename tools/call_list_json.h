// `binlog list --json`: the calls the door would list, as data for a board's website.
//
//   binlog list SYSTEM_DIR --json [--count N] [--node N] [--all] [--output FILE] [--at TIME]
//   binlog list LOG --json [...]
//
// The records are those the door shows for the same count and node (callerlog/log_scan.h):
// newest first, hidden callers and calls at speed 0 left out, an empty alias filled from the
// name; --count N (default 10, as the door without an INI count) and --node N (0, the
// default, for every node) as the door's own count and /N=. --all keeps hidden callers and
// speed-0 calls as well. From a system directory, the calls begun on a node and not yet
// ended (the BINCALL.<node> states of `binlog login`) come first, newest login first, marked
// "on_now": a state whose login is more than a day old is a call that was never ended and is
// left out, and so is a call being ended (its record is going into the log). --count does
// not count them. A log file alone has no calls on now.
//
// The output is one JSON object, each call on a line of its own (here cut to fit):
//
//   {"generated":"2026-12-25T16:40:00+01:00","calls":[
//   {"on_now":true,"name":"Kari Lindqvist","alias":"Wolf","node":3,
//    "login":"2026-12-25T16:31:00+01:00","logout":null,"minutes":null,"speed":38400,
//    "hidden":false},
//   {"on_now":false,"name":"Aino Halonen","alias":"Aino Halonen","node":2,
//    "login":"2026-12-03T15:58:00+01:00","logout":"2026-12-03T16:22:00+01:00","minutes":24,
//    "speed":38400,"hidden":false}
//   ]}
//
// Times are the local time of this machine (the board's clock, as the log holds it) in ISO
// 8601 with its offset from UTC. The log holds no year: a record's login is given the latest
// year that puts it no later than the logout of the record after it (records go into the log
// as calls end, so in the order of their logouts), the newest no later than now. A login
// that is no date (a month outside 1..12, the day 31 of a 30-day month, 25:00) is null, and
// so is its logout. The logout is the login plus the minutes online, reckoned as the door
// reckons them from the times of day (a call across midnight ends the next day).
//
// Names and aliases are code page 437 bytes, as the door shows them to its callers; each
// byte becomes its Unicode character (the control bytes the pictures a PC shows for them),
// so every name is valid UTF-8 whatever its bytes. JSON's own characters are escaped, and
// so are <, > and &, so the text can stand inside an HTML page's script as it is.
//
// --at "YYYY-MM-DD HH:MM" lists as if the clock said so (as the events' --at).
//
// With --output FILE the JSON is written to a new file beside FILE and renamed over it, so
// a web server never hands out half of it; without, it goes to standard output.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "callerlog/caller_record.h"
#include "host/os/parse_error.h"
#include "tools/call_state.h"
#include "tools/local_time.h"

namespace vantrel {

struct CallListOptions {
  std::filesystem::path source;  // a system directory or a log file
  std::int16_t count = 10;
  std::int16_t node = 0;  // 0: every node
  bool all = false;       // hidden callers and speed-0 calls too
  std::optional<std::filesystem::path> output;
  std::optional<LocalTime> at;  // nothing: the clock's time
};

// Whether the words after "list" ask for JSON.
bool wantsJson(std::span<const std::string> words);

// The words after "list", in any order: the source, --json, and the options above.
std::variant<CallListOptions, ParseError> parseCallListOptions(std::span<const std::string> words);

// The logins of `records` (newest first), as the header says: the newest no later than
// `now`, each older one no later than the logout of the one after it.
std::vector<std::optional<LocalTime>> loginTimes(std::span<const CallerRecord> records,
                                                 const LocalTime& now);

// The JSON text of the calls on now (`onNow`, newest login first) and the logged calls
// (`records`, newest first), made at `now`.
std::string callListJson(std::span<const BegunCall> onNow, std::span<const CallerRecord> records,
                         const LocalTime& now);

// The calls of `options` as JSON, to standard output or the output file. Returns the exit
// status: 0 done, 1 a file that cannot be read or written. Messages go to standard error.
int listCallsAsJson(const CallListOptions& options);

}  // namespace vantrel
