// A host in front of the run's host that tells the operator (host/terminal/host_log.h's
// OperatorMessages) what the run met in the board's INI files, as the host sees it through
// what the plug-in asks of it:
//  - an INI file that cannot be read (missing, not a regular file, too large): at the
//    plug-in's first lookup in it;
//  - the key the plug-in could not do without: the last key found missing before the
//    plug-in shows its error screen 001 for a missing key;
//  - an INI file written in UTF-8 (valid UTF-8 with bytes past 0x7F outside its comment
//    lines; a byte-order mark does not count), whose text the run shows as code page 437: "drücken"
//    would show as "dr├╝cken". The message names the command that converts it.
// Everything is passed on to the host behind unchanged.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "host/forwarding_host.h"
#include "host/terminal/host_log.h"

namespace vantrel {

class RunWatch final : public ForwardingHost {
 public:
  // `inner` and `messages` must outlive the watch.
  RunWatch(HostServices& inner, OperatorMessages& messages)
      : ForwardingHost(inner), messages_(messages) {}

  void printText(std::string_view text) override;
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override;

 private:
  // Looks at the INI file at the plug-in's `path` the first time it is asked for.
  void lookAt(const std::string& path);

  OperatorMessages& messages_;
  std::set<std::string, std::less<>> looked_;      // the plug-in's INI paths looked at
  std::set<std::string, std::less<>> unreadable_;  // of them, those that cannot be read
  struct Missing {
    std::string path;
    std::string key;
  };
  std::optional<Missing> lastMissing_;  // the last key looked up and not found
  bool keyReported_ = false;
};

// Whether `text` is valid UTF-8 that holds a character past ASCII (a byte-order mark at
// its start not counted).
bool isUtf8BeyondAscii(std::string_view text);

}  // namespace vantrel
