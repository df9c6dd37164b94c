// A call between its login and its logout: what `binlog login` notes for the node, and the
// record of BINLOG.PB that `binlog logout` makes of it.
//
// The state of a node is a small text file in the system directory, read back by the next
// event on the node (a sysop can read it too):
//
//   # binlog: the call on node 3, begun and not yet ended
//   login 2026-12-23 18:40
//   call 23 12 18:40 18:40 3 38400 0x0 "Kari Lindqvist" "Wolf"
//
// The "call" line is the record in the log tool's text form (tools/record_text.h). Once the
// call is being ended, its file says so, and where the log stood just before its record
// was appended, so that a run that dies half way can be finished without a second record:
//
//   logout 2026-12-23 19:05
//   log-size 12400
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "callerlog/caller_record.h"
#include "host/os/parse_error.h"
#include "tools/local_time.h"

namespace vantrel {

// The speed recorded when neither the event nor a drop file gives one: what telnet boards
// report for a caller. A speed of 0 is kept: the list never shows such a call (the host's mark
// of a local login).
inline constexpr std::int32_t kDefaultSpeed = 38400;

struct BegunCall {
  std::int16_t node = 1;
  LocalTime login;
  std::string name;   // cut to its field in the record
  std::string alias;  // cut to its field in the record
  std::int32_t speed = kDefaultSpeed;
  bool hidden = false;
};

// A call whose end is being recorded.
struct EndingCall {
  LocalTime logout;
  std::uint64_t logSize = 0;  // the size of BINLOG.PB before the record was appended
};

struct NodeState {
  BegunCall call;
  std::optional<EndingCall> ending;
};

// The call's record. The login date and time are the login's; the logout time is the
// logout's time of day, also for a call across midnight or longer than a day. When the
// logout is before the login (a clock set back), the logout time is the login time: the
// list shows 0 minutes.
CallerRecord callRecord(const BegunCall& call, const LocalTime& logout);

std::string formatNodeState(const NodeState& state);

std::variant<NodeState, ParseError> parseNodeState(std::string_view text);

}  // namespace vantrel
