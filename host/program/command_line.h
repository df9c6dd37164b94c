// The command line of `vantrel`, the stand-in host:
//
//   vantrel [OPTION...] [--] [ARGUMENT...]
//
// The ARGUMENTs are the plug-in's command line. Options end at "--" or at the first word
// that does not start with "-" (a lone "-" is an argument); every later word is an
// ARGUMENT. An option's value is the next word, or follows "=" in the same word.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/os/parse_error.h"
#include "host/screen/charset.h"
#include "host/terminal/connect_back.h"

namespace vantrel {

struct HostOptions {
  enum class Action { run, help, version };
  Action action = Action::run;

  std::filesystem::path systemDir;                 // empty: the bundled sample system
  std::optional<std::filesystem::path> configDir;  // default: the system directory
  std::optional<std::filesystem::path> screenDir;  // default: the system directory
  std::int16_t node = 1;
  bool nodeGiven = false;
  std::string activityDetail;
  std::optional<std::string> keys;  // a key script: the scripted host
  std::optional<std::filesystem::path> trace;

  // The terminal host's own.
  std::optional<Charset> charset;                 // nothing: chosen by the kind of run (auto)
  std::uint32_t pollMicros = 150;                 // the time one pollKey stands for
  std::optional<std::filesystem::path> hostLog;   // where announcements are appended
  std::optional<std::filesystem::path> door32;    // a DOOR32.SYS drop file: the node only
  std::optional<std::filesystem::path> dropFile;  // DOOR32.SYS, DOOR.SYS or DORINFOn.DEF
  std::uint32_t idleLimitSeconds = 0;             // 0: wait for keys without limit
  std::optional<std::uint32_t> timeLimitMinutes;  // 0: no limit; nothing: the drop file's
  bool ascii = false;                             // plain lines, no escape sequences

  // The caller's connection, when not standard input and output as a terminal or pipe.
  enum class SocketFrom { none, descriptor, dropFile };
  SocketFrom socketFrom = SocketFrom::none;  // --socket
  int socketFd = -1;                         // for SocketFrom::descriptor; 0 is stdin/stdout
  std::optional<PortAddress> connect;        // --connect [HOST:]PORT
  bool noTelnet = false;  // the socket carries plain bytes: the BBS deals with telnet

  std::optional<std::filesystem::path> snapshotDir;

  // The plug-in's command line, its first entry the program's name.
  std::vector<std::string> pluginArguments;
};

// `words` is the whole command line, the program's name first.
std::variant<HostOptions, ParseError> parseHostOptions(std::span<const std::string> words);

// The text of --help.
std::string usageText();

}  // namespace vantrel
