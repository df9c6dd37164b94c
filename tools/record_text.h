// Call-log records as readable text, one a line, for writing BINLOG.PB files by hand:
//
//   # day month login logout node baud flags name alias
//   07 12 23:50 00:10 2 33600 0 "Kari Lindqvist" "Wolf"
//
// DAY and MONTH are numbers from 0 to 255 (a month outside 1..12 is allowed on purpose),
// LOGIN and LOGOUT are HOURS:MINUTES with each from 0 to 255, NODE is signed 16-bit, BAUD
// signed 32-bit, FLAGS a 32-bit number (0x800 hides the caller), each decimal or 0x hex.
// NAME and ALIAS are quoted like the trace's strings (\" \\ \xHH); the alias may be left out.
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "callerlog/caller_record.h"
#include "host/os/parse_error.h"

namespace vantrel {

// Parses a whole text: the records in order, or the first error with its line number.
std::variant<std::vector<CallerRecord>, ParseError> parseRecordText(std::string_view text);

// One record as a line of the text form, without the line end.
std::string formatRecordLine(const CallerRecord& record);

// The log bytes of `records`, in order.
std::string encodeLog(const std::vector<CallerRecord>& records);

// The whole records of the log bytes `log`, oldest first; a partial record at the end is
// left out.
std::vector<CallerRecord> decodeLog(std::string_view log);

}  // namespace vantrel
