/*
 * Turns a begun call into its log record, and a node's state into text and back. formatNodeState
 * writes the call through callRecord, so names are already cut to their fields in the state file,
 * and parseNodeState rebuilds the call from that record. The login has a line of its own because
 * callRecord stores no year.
 */
#include "tools/call_state.h"

#include <optional>
#include <vector>

#include "host/os/whole_number.h"
#include "tools/record_text.h"

namespace vantrel {
namespace {

// `text` as a record's text field holds it: up to its first zero byte, at most `most` bytes.
std::string fieldText(std::string_view text, std::size_t most) {
  // With no zero byte find gives npos, so `most` decides; substr stops at the end of a shorter
  // text. "ab", a zero byte and "cd" with `most` 3 gives "ab".
  return std::string(text.substr(0, std::min(text.find('\0'), most)));
}

std::string_view withoutPrefix(std::string_view line, std::string_view word) {
  // The line must start with `word`, which the callers have checked; removing more than the line
  // holds is undefined.
  line.remove_prefix(word.size());
  while (line.starts_with(' ')) line.remove_prefix(1);
  return line;
}

}  // namespace

CallerRecord callRecord(const BegunCall& call, const LocalTime& logout) {
  // Whole dates are compared: a login at 23:50 and a logout at 00:10 the next day keep 00:10.
  const LocalTime& end = logout < call.login ? call.login : logout;
  CallerRecord record;
  record.loginDay = static_cast<std::uint8_t>(call.login.day);
  record.loginMonth = static_cast<std::uint8_t>(call.login.month);
  record.loginHour = static_cast<std::uint8_t>(call.login.hour);
  record.loginMinute = static_cast<std::uint8_t>(call.login.minute);
  record.logoutHour = static_cast<std::uint8_t>(end.hour);
  record.logoutMinute = static_cast<std::uint8_t>(end.minute);
  // One byte less than the field, which leaves room for a closing zero byte.
  record.name = fieldText(call.name, kNameFieldSize - 1);
  record.alias = fieldText(call.alias, kAliasFieldSize - 1);
  record.baud = call.speed;
  record.node = call.node;
  record.flags = call.hidden ? kHiddenUserFlag : 0;
  return record;
}

std::string formatNodeState(const NodeState& state) {
  const BegunCall& call = state.call;
  std::string text = "# binlog: the call on node " + std::to_string(call.node) +
                     (state.ending ? ", being ended\n" : ", begun and not yet ended\n");
  text += "login " + formatLocalTime(call.login) + "\n";
  // A call not yet ended has no logout, so its login stands in; parseNodeState never uses the
  // logout of this line.
  text += "call " +
          formatRecordLine(callRecord(call, state.ending ? state.ending->logout : call.login)) +
          "\n";
  // The two lines are written together, as parseNodeState refuses one without the other.
  if (state.ending) {
    text += "logout " + formatLocalTime(state.ending->logout) + "\n";
    text += "log-size " + std::to_string(state.ending->logSize) + "\n";
  }
  return text;
}

std::variant<NodeState, ParseError> parseNodeState(std::string_view text) {
  std::optional<LocalTime> login, logout;
  std::optional<CallerRecord> record;
  std::optional<std::uint64_t> logSize;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; then everything left is taken and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with("login ")) {
      // A bad time is not refused here but leaves `login` empty, for the check after the loop.
      // Lines may come in any order, and of repeated ones the last counts.
      login = parseLocalTime(withoutPrefix(line, "login"));
    } else if (line.starts_with("logout ")) {
      logout = parseLocalTime(withoutPrefix(line, "logout"));
      if (!logout) return ParseError{"the logout line is not a time"};
    } else if (line.starts_with("log-size ")) {
      std::optional<std::uint64_t> size =
          wholeNumber<std::uint64_t>(withoutPrefix(line, "log-size"));
      if (!size) return ParseError{"the log-size line is not a number"};
      logSize = *size;
    } else if (line.starts_with("call ")) {
      auto records = parseRecordText(withoutPrefix(line, "call"));
      auto* parsed = std::get_if<std::vector<CallerRecord>>(&records);
      if (!parsed || parsed->size() != 1) return ParseError{"the call line is not a record"};
      record = parsed->front();
    } else {
      return ParseError{"a line is none of login, call, logout and log-size"};
    }
  }
  if (!login) return ParseError{"the login time is missing or not a time"};
  if (!record) return ParseError{"the call line is missing"};
  if (logout.has_value() != logSize.has_value()) {
    return ParseError{"a call being ended needs both its logout and its log-size"};
  }
  NodeState state;
  // Only the hidden flag is carried over; other flag bits in the line are dropped.
  state.call = {record->node,  *login,       record->name,
                record->alias, record->baud, (record->flags & kHiddenUserFlag) != 0};
  if (logout) state.ending = EndingCall{*logout, *logSize};
  return state;
}

}  // namespace vantrel
