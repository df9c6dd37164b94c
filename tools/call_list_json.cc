/*
 * Builds the JSON call list from its command words to its output. parseCallListOptions turns the
 * words into CallListOptions, and listCallsAsJson takes these and reads the log first, then, for a
 * system directory, the node states. Both sources go through the same isShown rule when --all is
 * given; otherwise the log's choice is left to collectRecentCallers. callListJson then dates the
 * records, which carry no year, and writes each call through CallFields and callObject. Calendar
 * sums use timegm, free of any time zone, while offsets and the age of a call use mktime and the
 * machine's zone.
 */
#include "tools/call_list_json.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory_resource>
#include <string_view>
#include <system_error>

#include "callerlog/log_scan.h"
#include "host/dos_path.h"
#include "host/os/file_io.h"
#include "host/os/message.h"
#include "host/os/whole_number.h"
#include "host/plugin_files.h"
#include "host/screen/cp437_text.h"
#include "tools/call_recorder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr std::time_t kSecondsInADay = 24 * 60 * 60;

std::tm brokenDown(const LocalTime& time) {
  std::tm t{};
  t.tm_year = time.year - 1900;
  t.tm_mon = time.month - 1;
  t.tm_mday = time.day;
  t.tm_hour = time.hour;
  t.tm_min = time.minute;
  // Minus one leaves it to mktime to find out whether summer time holds at that time; timegm does
  // not need it.
  t.tm_isdst = -1;
  return t;
}

LocalTime fromBrokenDown(const std::tm& t) {
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

// The time of those numbers, or nothing when there is no such time (a 13th month, the 31st
// of a month of 30 days, 24:00): the calendar, reckoned without a time zone, says.
std::optional<LocalTime> realTime(int year, int month, int day, int hour, int minute) {
  const LocalTime wanted{year, month, day, hour, minute};
  std::tm t = brokenDown(wanted);
  ::timegm(&t);
  // timegm carries numbers that are out of range into the next unit, so a changed result means
  // there was no such time: 31 November comes back as 1 December.
  if (fromBrokenDown(t) != wanted) return std::nullopt;
  return wanted;
}

// The minutes may run past 59, as timegm carries them on: 23:50 plus 20 is minute 70, which
// becomes 00:10 the next day. No zone is involved, so a change to or from summer time moves
// nothing.
LocalTime plusMinutes(const LocalTime& time, int minutes) {
  std::tm t = brokenDown(time);
  t.tm_min += minutes;
  ::timegm(&t);
  return fromBrokenDown(t);
}

// The minutes online as the door shows them: from the times of day alone.
int minutesOnline(const CallerRecord& record) {
  int minutes =
      (record.logoutHour - record.loginHour) * 60 + (record.logoutMinute - record.loginMinute);
  // A negative difference means midnight was crossed: 23:50 to 00:10 gives -1380 - 40 = -1420, and
  // with 1440 added 20 minutes. The result stays under a day, and equal times give 0.
  return minutes < 0 ? minutes + 1440 : minutes;
}

// The latest login of `record` no later than `bound`; a 29 February looks back as far as
// the last leap year.
std::optional<LocalTime> latestLoginBy(const CallerRecord& record, const LocalTime& bound) {
  // Eight years back are needed since a century year may be no leap year: early in 2104 the last
  // 29 February is that of 2096.
  for (int year = bound.year; year >= bound.year - 8; --year) {
    std::optional<LocalTime> login =
        realTime(year, record.loginMonth, record.loginDay, record.loginHour, record.loginMinute);
    // A date that does not exist in this year only moves the search on to the year before. A 13th
    // month fails in every year and ends in nothing.
    if (login && *login <= bound) return login;
  }
  return std::nullopt;
}

// The local time in ISO 8601 with the zone's offset at that time. A time that a change to
// summer time skips is given as the same moment in summer time.
std::string isoTime(const LocalTime& time) {
  std::tm t = brokenDown(time);
  // Called for what it fills in: tm_gmtoff, read below, and the corrected fields that are printed.
  std::mktime(&t);
  // Zones are less than a day from UTC.
  const int offset = static_cast<int>(t.tm_gmtoff / 60 % 1440);
  // The sign is printed apart from the digits, as division would lose it for zones less than an
  // hour west: -30 / 60 is 0, but the text must be -00:30.
  const int away = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00%c%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, offset < 0 ? '-' : '+', away / 60,
                away % 60);
  return text;
}

// Reckoned in the machine's zone, so the difference of two results is the time that really passed,
// also across a change to summer time.
std::time_t secondsOf(const LocalTime& time) {
  std::tm t = brokenDown(time);
  return std::mktime(&t);
}

void appendJsonText(std::string& to, std::string_view utf8) {
  to += '"';
  for (char c : utf8) {
    // Compared as unsigned: where char is signed, the bytes of a UTF-8 character are negative and
    // would pass for control characters below. As it is, they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        to += "\\\"";
        break;
      case '\\':
        to += "\\\\";
        break;
      case '<':
        to += "\\u003c";
        break;
      case '>':
        to += "\\u003e";
        break;
      case '&':
        to += "\\u0026";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          // Room for the backslash, the u, four digits and the closing zero, seven in all.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          to += escape;
        } else {
          to += c;
        }
    }
  }
  to += '"';
}

void appendTimeOrNull(std::string& to, const std::optional<LocalTime>& time) {
  if (time) {
    to += '"' + isoTime(*time) + '"';
  } else {
    to += "null";
  }
}

// What a call on now and a logged call have in common, so that callObject writes both alike. The
// name and alias are only views: the call or record they come from must outlive this.
struct CallFields {
  bool onNow = false;
  std::string_view name;   // code page 437
  std::string_view alias;  // code page 437; the name when empty
  std::int16_t node = 0;
  std::optional<LocalTime> login;
  std::optional<LocalTime> logout;
  std::optional<int> minutes;
  std::int32_t speed = 0;
  bool hidden = false;
};

std::string callObject(const CallFields& call) {
  std::string object = call.onNow ? "{\"on_now\":true,\"name\":" : "{\"on_now\":false,\"name\":";
  appendJsonText(object, cp437ToUtf8(call.name));
  object += ",\"alias\":";
  // The name is cut to the alias's length while still in code page 437, one byte to a character.
  // Cutting after the conversion could split a UTF-8 character.
  appendJsonText(object, cp437ToUtf8(call.alias.empty() ? call.name.substr(0, kAliasFieldSize - 1)
                                                        : call.alias));
  object += ",\"node\":" + std::to_string(call.node) + ",\"login\":";
  appendTimeOrNull(object, call.login);
  object += ",\"logout\":";
  appendTimeOrNull(object, call.logout);
  object += ",\"minutes\":" + (call.minutes ? std::to_string(*call.minutes) : "null");
  object += ",\"speed\":" + std::to_string(call.speed);
  object += call.hidden ? ",\"hidden\":true}" : ",\"hidden\":false}";
  return object;
}

// --all lifts only the rule on speed and hidden callers; the node still has to match, unless it is
// 0.
bool isShown(const CallListOptions& options, std::int32_t speed, bool hidden, std::int16_t node) {
  return (options.all || (speed != 0 && !hidden)) && (options.node == 0 || options.node == node);
}

// Every record, newest first, for --all: the door's scan keeps only the shown ones.
std::vector<CallerRecord> allRecords(const ReadOnlyFile& log, const CallListOptions& options) {
  std::vector<CallerRecord> found;
  // A negative count becomes 0 here, as the cast would otherwise turn it into a huge number.
  const auto wanted = static_cast<std::size_t>(std::max<std::int16_t>(options.count, 0));
  std::vector<std::byte> block;
  // The division drops a part record at the end of the log, so reading starts from the last whole
  // one.
  std::uint64_t next = log.size() / kCallerRecordSize;
  // Reads blocks from the end of the log towards its start. If a block held 100 records, a log of
  // 250 would be read as records 150 to 249, 50 to 149 and 0 to 49, stopping early once enough are
  // found.
  while (found.size() < wanted && next > 0) {
    const std::uint64_t records = std::min<std::uint64_t>(kScanBlockRecords, next);
    next -= records;
    block.resize(records * kCallerRecordSize);
    if (log.readAt(next * kCallerRecordSize, block) != block.size()) break;  // it shrank
    // Goes backwards within the block, since later records are newer. The test comes before the
    // decrement, so the unsigned i ends after index 0 is handled.
    for (std::uint64_t i = records; i-- > 0 && found.size() < wanted;) {
      CallerRecord record = decodeCallerRecord(
          std::span<const std::byte>(block).subspan(i * kCallerRecordSize, kCallerRecordSize));
      if (!isShown(options, record.baud, record.flags & kHiddenUserFlag, record.node)) continue;
      if (record.alias.empty()) record.alias = record.name.substr(0, kAliasFieldSize - 1);
      found.push_back(std::move(record));
    }
  }
  return found;
}

// The records of the log at `log` that the options ask for, or why it cannot be read.
std::variant<std::vector<CallerRecord>, std::string> readRecords(const fs::path& log,
                                                                 const CallListOptions& options) {
  std::unique_ptr<ReadOnlyFile> file = openForReading(log.string());
  if (!file) {
    // openForReading gives no reason, so the file is opened once more to learn it: an error is
    // reported as it is, and success means something other than a regular file. O_NONBLOCK keeps a
    // named pipe from holding up the open.
    OsResult<FileDescriptor> fd = openFile(log, O_RDONLY | O_NONBLOCK);
    return fd ? "'" + log.string() + "' is not a regular file"
              : fd.error().as("read", log).message();
  }
  if (options.all) return allRecords(*file, options);
  CallerRecords shown =
      collectRecentCallers(*file, options.count, options.node, std::pmr::get_default_resource());
  return std::vector<CallerRecord>(shown.begin(), shown.end());
}

// The calls begun and not ended in the system directory `dir` that the options ask for,
// newest login first. A state that cannot be read is left out, and a message says so.
std::vector<BegunCall> callsOnNow(const fs::path& dir, const CallListOptions& options,
                                  const LocalTime& now) {
  std::vector<BegunCall> calls;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // The rest after the eight characters must be a number, which leaves out the recorder's other
    // files for a node, such as BINCALL.3.lock and BINCALL.3.broken.
    if (!name.starts_with("BINCALL.") ||
        !wholeNumber<std::int16_t>(std::string_view(name).substr(8))) {
      continue;
    }
    // Read without the node's lock: the recorder renames a whole new state over the old one, so
    // this finds one or the other, not a mixture.
    OsResult<StateFound> found = readNodeState(entry.path());
    if (!found) {
      writeMessage("binlog", found.error().message() + "; the call is not listed");
      continue;
    }
    if (auto* broken = std::get_if<BrokenState>(&*found)) {
      writeMessage("binlog",
                   entry.path().string() + ": " + broken->why + "; the call is not listed");
      continue;
    }
    if (std::holds_alternative<NoCall>(*found)) continue;  // ended meanwhile
    const NodeState& state = std::get<NodeState>(*found);
    const BegunCall& call = state.call;
    if (state.ending || !isShown(options, call.speed, call.hidden, call.node)) continue;
    // Exactly a day is still listed: at 16:40, a login at 16:40 the day before stays and one at
    // 16:39 goes.
    if (secondsOf(call.login) + kSecondsInADay < secondsOf(now)) continue;  // never ended
    calls.push_back(call);
  }
  // A directory that cannot be opened gives a loop without turns; the reason is told here and the
  // list goes on without calls on now.
  if (error) writeMessage("binlog", OsError{"read", dir, error.value(), error.message()}.message());
  // A directory is read in no set order. Logins in the same minute are ordered by node, so the
  // output does not change from run to run.
  std::sort(calls.begin(), calls.end(), [](const BegunCall& a, const BegunCall& b) {
    return a.login != b.login ? a.login > b.login : a.node < b.node;
  });
  return calls;
}

OsStatus writeOut(const CallListOptions& options, std::string_view json) {
  if (options.output) return replaceWholeFile(*options.output, json);
  OsStatus written = writeAll(STDOUT_FILENO, json);
  if (!written) return written.error().as("write", "standard output");
  return written;
}

ParseError optionError(std::string message) {
  return ParseError{std::move(message)};
}

}  // namespace

bool wantsJson(std::span<const std::string> words) {
  return std::find(words.begin(), words.end(), "--json") != words.end();
}

// The first wrong word ends the parse with its message, and an option given twice keeps its last
// value. Whether --json and a source are there is asked only after the last word, as they may
// stand anywhere.
std::variant<CallListOptions, ParseError> parseCallListOptions(std::span<const std::string> words) {
  CallListOptions options;
  bool json = false;
  bool source = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    std::optional<std::string> value;
    // Only words that begin with two dashes are split, and at the first equals sign: a path with
    // one in it stays whole, and --output=a=b gives a=b.
    if (std::size_t equals = word.find('='); word.starts_with("--") && equals != word.npos) {
      value = word.substr(equals + 1);
      word.resize(equals);
    }
    auto takeValue = [&]() -> bool {
      // Takes the next word whatever it looks like and moves i past it. So "--count -1" is told
      // its range, not that -1 is no option.
      if (!value && i + 1 < words.size()) value = words[++i];
      return value.has_value();
    };
    if (word == "--json" || word == "--all") {
      if (value) return optionError(word + " takes no value");
      (word == "--json" ? json : options.all) = true;
    } else if (word == "--count" || word == "--node" || word == "--output" || word == "--at") {
      if (!takeValue()) return optionError(word + " needs a value");
      if (word == "--output") {
        options.output = *value;
        continue;
      }
      if (word == "--at") {
        options.at = parseLocalTime(*value);
        if (!options.at) {
          return optionError("--at takes \"YYYY-MM-DD HH:MM\", not '" + shownText(*value) + "'");
        }
        continue;
      }
      // The 16-bit type sets the outer range for both options; below zero is refused for --count
      // only, as a node may be negative.
      std::optional<std::int16_t> number = wholeNumber<std::int16_t>(*value);
      if (word == "--count" && (!number || *number < 0)) {
        return optionError("--count takes a number from 0 to 32767, not '" + shownText(*value) +
                           "'");
      }
      if (!number) {
        return optionError("--node takes a number from -32768 to 32767, not '" + shownText(*value) +
                           "'");
      }
      (word == "--count" ? options.count : options.node) = *number;
    } else if (word.starts_with("-") && word != "-") {
      return optionError("list has no option '" + shownText(word) + "'");
    } else if (!source) {
      // What is left is the source, a single dash included.
      options.source = word;
      source = true;
    } else {
      return optionError("list takes one system directory or log, not two");
    }
  }
  if (!json) return optionError("list writes JSON only with --json");
  if (!source) return optionError("list needs a system directory or a log");
  return options;
}

std::vector<std::optional<LocalTime>> loginTimes(std::span<const CallerRecord> records,
                                                 const LocalTime& now) {
  std::vector<std::optional<LocalTime>> logins;
  // The bound is the logout of the newer record, not its login: an older record ended sooner but
  // may have begun later.
  LocalTime bound = now;
  for (const CallerRecord& record : records) {
    std::optional<LocalTime> login = latestLoginBy(record, bound);
    // Say it is 2027-01-02 09:00 and the records are 2 January 08:00 to 08:30, then 31 December
    // 23:50. The first takes 2027 and sets the bound to 08:30; 31 December 2027 lies past that, so
    // the second takes 2026. A record without a login leaves the bound as it was.
    if (login) bound = plusMinutes(*login, minutesOnline(record));
    logins.push_back(login);
  }
  return logins;
}

std::string callListJson(std::span<const BegunCall> onNow, std::span<const CallerRecord> records,
                         const LocalTime& now) {
  std::string json = "{\"generated\":\"" + isoTime(now) + "\",\"calls\":[";
  bool first = true;
  auto add = [&](const CallFields& call) {
    // The comma goes before each call but the first, so none is left hanging after the last, and
    // an empty list is valid JSON too.
    json += first ? "\n" : ",\n";
    json += callObject(call);
    first = false;
  };
  for (const BegunCall& call : onNow) {
    add(CallFields{true, call.name, call.alias, call.node, call.login, std::nullopt, std::nullopt,
                   call.speed, call.hidden});
  }
  const std::vector<std::optional<LocalTime>> logins = loginTimes(records, now);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CallerRecord& record = records[i];
    const int minutes = minutesOnline(record);
    std::optional<LocalTime> logout;
    if (logins[i]) logout = plusMinutes(*logins[i], minutes);
    // The minutes are given even when the login is null, as they need only the times of day.
    add(CallFields{false, record.name, record.alias, record.node, logins[i], logout, minutes,
                   record.baud, (record.flags & kHiddenUserFlag) != 0});
  }
  json += "\n]}\n";
  return json;
}

int listCallsAsJson(const CallListOptions& options) {
  // Taken once, so that the heading, the years and the age of the calls all go by the same time.
  const LocalTime now = options.at.value_or(localTimeNow());
  std::error_code error;
  const bool directory = fs::is_directory(options.source, error);
  if (!directory && !fs::exists(options.source, error)) {
    writeMessage("binlog",
                 OsError{"read", options.source, ENOENT, "No such file or directory"}.message());
    return 1;
  }
  // The name is looked up without regard to case, as the recorder does it. If there is none, the
  // path made here does not exist and the check below skips the reading.
  const fs::path log = directory ? findEntryIgnoringCase(options.source, "BINLOG.PB")
                                       .value_or(options.source / "BINLOG.PB")
                                 : options.source;
  std::vector<CallerRecord> records;
  if (!directory || fs::exists(log, error)) {  // a board's first call has no log yet
    auto read = readRecords(log, options);
    if (auto* why = std::get_if<std::string>(&read)) {
      writeMessage("binlog", *why);
      return 1;
    }
    records = std::get<std::vector<CallerRecord>>(std::move(read));
  }
  std::vector<BegunCall> onNow;
  if (directory) onNow = callsOnNow(options.source, options, now);
  OsStatus written = writeOut(options, callListJson(onNow, records, now));
  if (!written) {
    writeMessage("binlog", written.error().message());
    return 1;
  }
  return 0;
}

}  // namespace vantrel
