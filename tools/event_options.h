// The command lines of the log tool's two events, as a BBS's login and logout hooks call
// them:
//
//   binlog login SYSTEM_DIR --node N [--name NAME] [--alias ALIAS] [--speed BPS] [--hidden]
//                           [--dropfile FILE] [--at "YYYY-MM-DD HH:MM"]
//   binlog logout SYSTEM_DIR --node N [--dropfile FILE] [--at "YYYY-MM-DD HH:MM"]
//
// A value follows its option as the next word or after "=". A drop file (DOOR32.SYS,
// DOOR.SYS or DORINFOn.DEF, read as the door reads it) gives the node, and for a login the
// name, alias and speed; what the command line gives wins. An empty name or alias counts as
// not given (a hook whose BBS had nothing to put in its place). Without a name the alias is
// the name, and the other way round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "host/os/parse_error.h"
#include "tools/call_state.h"
#include "tools/local_time.h"

namespace vantrel {

struct EventOptions {
  enum class Event { login, logout };
  Event event = Event::login;
  std::filesystem::path systemDir;
  std::optional<std::int16_t> node;
  std::optional<std::string> name;
  std::optional<std::string> alias;
  std::optional<std::int32_t> speed;
  bool hidden = false;
  std::optional<std::filesystem::path> dropFile;
  std::optional<LocalTime> at;
};

// `words` starts with the event's name ("login" or "logout").
std::variant<EventOptions, ParseError> parseEventOptions(std::span<const std::string> words);

// What the event is about once the drop file is read: for a login the whole call, for a
// logout its node; the time is --at, or `now`.
std::variant<BegunCall, ParseError> resolveEvent(const EventOptions& options, const LocalTime& now);

}  // namespace vantrel
