// Recording calls from a BBS's login and logout events into BINLOG.PB, for any number of
// nodes at once, while the door reads the log on others.
//
// The files, in the system directory:
//   BINLOG.PB          the log. Only ever appended to, one whole record a write, so a reader
//                      sees whole records (and at most a partial one at the very end, which
//                      it never counts). An event never truncates or rewrites it.
//   BINCALL.<node>     the call begun on the node (tools/call_state.h). Replaced whole: it
//                      is written to a new file beside it, flushed to disk and renamed
//                      over, so a crash leaves either the old state or the new.
//   BINCALL.<node>.lock  held (flock) by the one event running on the node: two events on
//                      one node, such as two logouts racing, take turns, and the second finds
//                      the call already recorded. Never removed.
//
// Ending a call is three steps: the state is rewritten to say so, with the log's size at
// that moment; the record is appended; the state is removed. An event that finds a call in
// the middle of being ended (its run died) finishes it: it appends the record only when no
// record after that size is already the same, so a call is recorded exactly once.
//
// Files are never opened through a symbolic link except the log itself, which a sysop may
// keep elsewhere. Each is opened only when it is a regular file, found without waiting: a
// named pipe, a directory or a device in the place of the lock or the log fails the event
// at once, and the call begun stays as it was; a state that is not a regular file, or larger
// than a state can be (64 KiB), is not read but moved aside as a broken one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/os/os_error.h"
#include "tools/call_state.h"
#include "tools/local_time.h"

namespace vantrel {

// The event was recorded (or had nothing to record); the notes say what was noticed on the
// way, one line each, for standard error.
struct EventDone {
  std::vector<std::string> notes;
};

// The event was recorded, or why it could not be (the system directory cannot be written,
// the node stays locked), told as one line: "cannot record the login on node 3: ...".
using EventResult = OsResult<EventDone>;

// Notes that `call` began. A call on the node that was never ended is ended first, at the
// new call's login time.
EventResult recordLogin(const std::filesystem::path& systemDir, const BegunCall& call);

// Ends the call on `node` at `logout` and appends its record. With no call begun on the node
// nothing is recorded, and a note says so.
EventResult recordLogout(const std::filesystem::path& systemDir, std::int16_t node,
                         const LocalTime& logout);

// Appends `records`, whole records one after another, to the log at `log` (made when missing)
// as an event appends its record: under the log's lock, in one write, after zeros that fill a
// partial record at its end.
OsStatus appendToLog(const std::filesystem::path& log, std::string_view records);

// The name of the node's state file in the system directory.
std::string nodeStateName(std::int16_t node);

// What a node's state file holds: no call begun (no file), the call begun, or a file that
// is no state (a link, not a regular file, too large, unreadable text), and why.
struct NoCall {};
struct BrokenState {
  std::string why;
};
using StateFound = std::variant<NoCall, NodeState, BrokenState>;

// Reads the state file at `path` as the events read it: a regular file only, never through
// a link, opened without waiting, read up to the bound of a state.
OsResult<StateFound> readNodeState(const std::filesystem::path& path);

}  // namespace vantrel
