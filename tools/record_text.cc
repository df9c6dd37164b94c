/*
 * Converts caller records between lines of text, values in memory and the bytes of a log. Text is
 * split into lines, and each line is run through a table of fields whose entries read from one
 * shared reader; the reader's position moves on with each, so the order of the table is the order
 * of the format. The first field that cannot be read ends the whole parse. The log functions step
 * through records of a fixed size and leave the layout within a record to the record's own encoder
 * and decoder.
 */
#include "tools/record_text.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <span>

#include "host/trace/trace.h"

namespace vantrel {
namespace {

// A reading position in one line. It holds only a view, so the line must outlive it. After a
// failed read the position may already have moved, which does no harm as long as the caller gives
// up the line, as parseLine does.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  bool atEnd() {
    skipBlanks();
    return rest_.empty();
  }

  std::optional<long long> number(long long min, long long max) {
    skipBlanks();
    // A colon ends the word too: "23:50" gives 23 and leaves ":50" for colon() and the next
    // number.
    std::string_view word = rest_.substr(0, rest_.find_first_of(" \t:"));
    rest_.remove_prefix(word.size());
    // The sign is taken off by hand because from_chars reads no minus into an unsigned number. It
    // comes before the base prefix, so "-0x10" is -16.
    bool negative = word.starts_with('-');
    if (negative) word.remove_prefix(1);
    int base = 10;
    if (word.starts_with("0x") || word.starts_with("0X")) {
      word.remove_prefix(2);
      base = 16;
    }
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), magnitude, base);
    // The whole word must be used up: "12a" stops at the "a" and is refused, as is "0x" with
    // nothing after it.
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return {};
    // A larger magnitude would not survive the cast to a signed number below.
    if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      return {};
    }
    long long value =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < min || value > max) return {};
    return value;
  }

  // Skips no blanks first, so the colon must directly follow the hours.
  bool colon() {
    if (!rest_.starts_with(':')) return false;
    rest_.remove_prefix(1);
    return true;
  }

  std::optional<std::string> quoted() {
    skipBlanks();
    if (!rest_.starts_with('"')) return {};
    std::string text;
    std::size_t i = 1;
    for (; i < rest_.size() && rest_[i] != '"'; ++i) {
      if (rest_[i] != '\\') {
        text += rest_[i];
        continue;
      }
      if (++i == rest_.size()) return {};
      // After \x there must be exactly two hex digits. With i on the "x" they are at i + 1 and i +
      // 2, and the end check refuses a single digit such as \xF before the closing quote. Adding 2
      // leaves i on the last digit, and the loop steps past it.
      if (rest_[i] == 'x') {
        unsigned value = 0;
        if (i + 2 >= rest_.size()) return {};
        auto [end, error] = std::from_chars(rest_.data() + i + 1, rest_.data() + i + 3, value, 16);
        if (error != std::errc() || end != rest_.data() + i + 3) return {};
        text += static_cast<char>(value);
        i += 2;
      } else {
        text += rest_[i];
      }
    }
    // The line ended before a closing quote was found.
    if (i == rest_.size()) return {};
    rest_.remove_prefix(i + 1);
    return text;
  }

 private:
  void skipBlanks() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t'))
      rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

// A number field of the record, read into it when it lies in [min, max].
template <typename Number>
bool readNumber(LineReader& in, Number& to) {
  // The limits come from the type of the record's field: an 8-bit field takes 0 to 255, and the
  // 32-bit flags refuse -1.
  auto value = in.number(std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max());
  if (value) to = static_cast<Number>(*value);
  return value.has_value();
}

bool readTime(LineReader& in, std::uint8_t& hour, std::uint8_t& minute) {
  // The hour may be stored before the minute fails; parseLine then drops the record.
  return readNumber(in, hour) && in.colon() && readNumber(in, minute);
}

// The fields of a line in their order, each with what it must be when it cannot be read.
struct Field {
  const char* mustBe;
  bool (*read)(LineReader& in, CallerRecord& r);
};

const Field kFields[] = {
    {"the day must be a number from 0 to 255",
     [](LineReader& in, CallerRecord& r) { return readNumber(in, r.loginDay); }},
    {"the month must be a number from 0 to 255",
     [](LineReader& in, CallerRecord& r) { return readNumber(in, r.loginMonth); }},
    {"the login must be HOURS:MINUTES, each from 0 to 255",
     [](LineReader& in, CallerRecord& r) { return readTime(in, r.loginHour, r.loginMinute); }},
    {"the logout must be HOURS:MINUTES, each from 0 to 255",
     [](LineReader& in, CallerRecord& r) { return readTime(in, r.logoutHour, r.logoutMinute); }},
    {"the node must be a number from -32768 to 32767",
     [](LineReader& in, CallerRecord& r) { return readNumber(in, r.node); }},
    {"the baud must be a signed 32-bit number",
     [](LineReader& in, CallerRecord& r) { return readNumber(in, r.baud); }},
    {"the flags must be a number from 0 to 0xFFFFFFFF",
     [](LineReader& in, CallerRecord& r) { return readNumber(in, r.flags); }},
    {"the name must be a quoted string",
     [](LineReader& in, CallerRecord& r) {
       auto name = in.quoted();
       if (name) r.name = std::move(*name);
       return name.has_value();
     }},
    {"the alias must be a quoted string, and nothing may follow it",
     [](LineReader& in, CallerRecord& r) {
       // The record keeps the alias it was created with.
       if (in.atEnd()) return true;  // the alias may be left out
       auto alias = in.quoted();
       if (alias) r.alias = std::move(*alias);
       // The check for the line's end sits here because the alias is the last field.
       return alias.has_value() && in.atEnd();
     }},
};

std::variant<CallerRecord, ParseError> parseLine(std::string_view line) {
  LineReader in(line);
  CallerRecord record;
  for (const Field& field : kFields) {
    if (!field.read(in, record)) return ParseError{field.mustBe};
  }
  return record;
}

}  // namespace

std::variant<std::vector<CallerRecord>, ParseError> parseRecordText(std::string_view text) {
  std::vector<CallerRecord> records;
  int number = 0;
  while (!text.empty()) {
    // Counts skipped lines too, so the number in a message is the one an editor shows.
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its line end; the rest is then empty and the loop stops.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    auto parsed = parseLine(line);
    if (auto* error = std::get_if<ParseError>(&parsed)) {
      return ParseError{"line " + std::to_string(number) + ": " + error->message};
    }
    records.push_back(std::get<CallerRecord>(std::move(parsed)));
  }
  return records;
}

std::string formatRecordLine(const CallerRecord& r) {
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%02u %02u %02u:%02u %02u:%02u %d %ld 0x%X ", r.loginDay,
                r.loginMonth, r.loginHour, r.loginMinute, r.logoutHour, r.logoutMinute, r.node,
                static_cast<long>(r.baud), r.flags);
  // The quoting here must match what LineReader::quoted() undoes, or a listed line would not read
  // back.
  return numbers + quoteTraceString(r.name) + " " + quoteTraceString(r.alias);
}

std::string encodeLog(const std::vector<CallerRecord>& records) {
  std::string log;
  log.reserve(records.size() * kCallerRecordSize);
  for (const CallerRecord& record : records) {
    RecordBytes bytes = encodeCallerRecord(record);
    log.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return log;
}

std::vector<CallerRecord> decodeLog(std::string_view log) {
  std::vector<CallerRecord> records;
  records.reserve(log.size() / kCallerRecordSize);
  // Only whole records fit the condition. With records of 200 bytes, a log of 450 gives those at 0
  // and 200; one at 400 would end at 600 and is left out.
  for (std::size_t at = 0; at + kCallerRecordSize <= log.size(); at += kCallerRecordSize) {
    records.push_back(
        decodeCallerRecord(std::as_bytes(std::span(log.substr(at, kCallerRecordSize)))));
  }
  return records;
}

}  // namespace vantrel
