/*
 * Turns the program's words into HostOptions, stopping at the first error. The parsing loop
 * handles the options without a value itself and looks the others up in a table that maps each
 * name to a setter, which checks the value and writes it into the options. Words after the options
 * go to the plug-in untouched, and only then are options that exclude or need each other compared,
 * so their order on the command line does not matter. The help text is kept by hand beside the
 * table, so a change to one usually needs a change to the other.
 */
#include "host/program/command_line.h"

#include <functional>
#include <limits>
#include <map>

#include "host/os/message.h"
#include "host/os/whole_number.h"
#include "host/terminal/connect_back.h"

namespace vantrel {
namespace {

// How much of a word an error message quotes.
constexpr std::size_t kShownWordLimit = 80;

// `word` in single quotes as an error message shows it: what a terminal would act on
// stands escaped (host/os/message.h), and a long word is cut.
std::string shownWord(std::string_view word) {
  std::string shown = "'";
  shown += shownText(word, kShownWordLimit);
  shown += '\'';
  return shown;
}

using Setter = std::function<std::optional<std::string>(HostOptions&, const std::string&)>;

struct ValueOption {
  Setter set;  // returns an error message for a value it cannot take
};

// An option whose value is stored as it stands.
template <typename Field>
Setter store(Field HostOptions::*field) {
  // Assignment converts the text to the field's own type, so one template serves strings, paths
  // and optionals of both. No text is refused, not even an empty one: "--keys=" gives a key script
  // that is present but empty, while "--system-dir=" leaves the path empty, which main takes as a
  // wish for the bundled sample.
  return [field](HostOptions& options, const std::string& value) -> std::optional<std::string> {
    options.*field = value;
    return std::nullopt;
  };
}

// An option that takes a whole number from 0 to `most`; `takes` says so when the value is
// another.
template <typename Field>
Setter wholeUpTo(Field HostOptions::*field, std::uint32_t most, std::string takes) {
  // The message is moved into the setter because the table keeps the setter long after this call
  // has returned.
  return [field, most, takes = std::move(takes)](
             HostOptions& options, const std::string& value) -> std::optional<std::string> {
    auto number = wholeNumber<std::uint32_t>(value);
    // Text that is no number and a number above the limit get the same message. With a limit of 60
    // * 24 * 365, --time-limit takes 525600 and refuses 525601.
    if (!number || *number > most) return takes + ", not " + shownWord(value);
    options.*field = *number;
    return std::nullopt;
  };
}

// Built on the first call and kept for the life of the process. An option that takes no value must
// not be entered here: the loop in parseHostOptions would demand one for it.
const std::map<std::string, ValueOption, std::less<>>& valueOptions() {
  static const std::map<std::string, ValueOption, std::less<>> options = {
      {"--system-dir", {store(&HostOptions::systemDir)}},
      {"--config-dir", {store(&HostOptions::configDir)}},
      {"--screen-dir", {store(&HostOptions::screenDir)}},
      {"--node", {[](HostOptions& o, const std::string& v) -> std::optional<std::string> {
         // The type carries the range, so 32768 is refused here without a comparison.
         auto node = wholeNumber<std::int16_t>(v);
         if (!node) return "--node takes a number from -32768 to 32767, not " + shownWord(v);
         o.node = *node;
         // Tells "--node 1" from the default 1: main lets a drop file set the node only while this
         // is false.
         o.nodeGiven = true;
         return std::nullopt;
       }}},
      {"--activity-detail", {store(&HostOptions::activityDetail)}},
      {"--keys", {store(&HostOptions::keys)}},
      {"--trace", {store(&HostOptions::trace)}},
      {"--charset", {[](HostOptions& o, const std::string& v) -> std::optional<std::string> {
         if (v == "auto") {
           // Clears what an earlier --charset stored, so "--charset utf8 --charset auto" ends as
           // auto.
           o.charset.reset();
         } else if (v == "utf8" || v == "utf-8") {
           o.charset = Charset::utf8;
         } else if (v == "cp437") {
           o.charset = Charset::cp437;
         } else {
           return "--charset takes auto, utf8 or cp437, not " + shownWord(v);
         }
         return std::nullopt;
       }}},
      // For tests and benchmarks, so not in --help: the microseconds one key poll stands
      // for (default 150; the host keeps at least 10).
      {"--poll-us",
       {wholeUpTo(&HostOptions::pollMicros, 1'000'000,
                  "--poll-us takes microseconds from 0 to 1000000")}},
      {"--host-log", {store(&HostOptions::hostLog)}},
      {"--door32", {store(&HostOptions::door32)}},
      {"--idle-limit",
       {wholeUpTo(&HostOptions::idleLimitSeconds, 86'400 * 365,
                  "--idle-limit takes whole seconds (0 for no limit)")}},
      {"--snapshot", {store(&HostOptions::snapshotDir)}},
      {"--dropfile", {store(&HostOptions::dropFile)}},
      {"--time-limit",
       {wholeUpTo(&HostOptions::timeLimitMinutes, 60 * 24 * 365,
                  "--time-limit takes whole minutes (0 for no limit)")}},
      {"--socket", {[](HostOptions& o, const std::string& v) -> std::optional<std::string> {
         // The descriptor is not known yet: callerLink takes it from the drop file once main has
         // read that, and does not use socketFd in this case.
         if (v == "dropfile") {
           o.socketFrom = HostOptions::SocketFrom::dropFile;
           return std::nullopt;
         }
         auto fd = wholeNumber<int>(v);
         // Zero passes, because callerLink takes it as standard input and output together.
         if (!fd || *fd < 0) {
           return "--socket takes a descriptor number or 'dropfile', not " + shownWord(v);
         }
         o.socketFrom = HostOptions::SocketFrom::descriptor;
         o.socketFd = *fd;
         return std::nullopt;
       }}},
      {"--connect", {[](HostOptions& o, const std::string& v) -> std::optional<std::string> {
         // Stored before it is checked; a failed parse leaves it empty, but the error then ends
         // parseHostOptions and these options are never returned.
         o.connect = parsePortAddress(v);
         if (!o.connect) {
           return "--connect takes [HOST:]PORT with a port from 1 to 65535, not " + shownWord(v);
         }
         return std::nullopt;
       }}},
  };
  return options;
}

}  // namespace

std::variant<HostOptions, ParseError> parseHostOptions(std::span<const std::string> words) {
  HostOptions options;
  // The plug-in's own arguments start at index 1, so an entry is put here even when there are no
  // words at all; the loops below then do nothing.
  options.pluginArguments.push_back(words.empty() ? std::string("vantrel") : words[0]);
  std::size_t i = 1;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      // Steps over the "--" so that the plug-in does not get it: "vantrel -- --ascii 5" hands on
      // "--ascii" and "5".
      ++i;
      break;
    }
    // An empty word, a lone "-" and words such as "10" or "/H" end the options and stay for the
    // plug-in. A word such as "-x" goes on and ends as an unknown option.
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "--help") {
      // Parsing goes on, so a wrong option after --help is still an error, and of --help and
      // --version the later one wins.
      options.action = HostOptions::Action::help;
      continue;
    }
    if (word == "--version") {
      options.action = HostOptions::Action::version;
      continue;
    }
    if (word == "--ascii") {
      options.ascii = true;
      continue;
    }
    if (word == "--no-telnet") {
      options.noTelnet = true;
      continue;
    }
    std::string name = word;
    std::optional<std::string> value;
    // Cut at the first "=", so "--trace=a=b" names the file "a=b". "--ascii=1" matches no test
    // above and is reported as the unknown option "--ascii".
    if (std::size_t equals = word.find('=');
        word.starts_with("--") && equals != std::string::npos) {
      name = word.substr(0, equals);
      value = word.substr(equals + 1);
    }
    auto option = valueOptions().find(name);
    if (option == valueOptions().end()) return ParseError{"unknown option " + shownWord(name)};
    if (!value) {
      if (i + 1 == words.size()) return ParseError{"option " + name + " needs a value"};
      // The next word is taken whatever it looks like: "--keys --ascii" makes "--ascii" the key
      // script. The increment keeps the loop from reading it again as an option.
      value = words[++i];
    }
    // Setters overwrite, so an option given twice keeps its last value.
    if (auto error = option->second.set(options, *value)) return ParseError{*error};
  }
  for (; i < words.size(); ++i) options.pluginArguments.push_back(words[i]);
  // A run has one caller connection, and callerLink would follow --socket and pass over --connect
  // without a word.
  if (options.socketFrom != HostOptions::SocketFrom::none && options.connect) {
    return ParseError{"--socket and --connect cannot both be given"};
  }
  if (options.noTelnet && options.socketFrom == HostOptions::SocketFrom::none && !options.connect) {
    return ParseError{"--no-telnet needs --socket or --connect"};
  }
  // Both files give the node, and main would let the second one read replace the first.
  if (options.door32 && options.dropFile) {
    return ParseError{"--door32 and --dropfile cannot both be given"};
  }
  // callerLink uses the drop file without asking whether there is one, and relies on this check.
  if (options.socketFrom == HostOptions::SocketFrom::dropFile && !options.dropFile) {
    return ParseError{"--socket dropfile needs --dropfile with a DOOR32.SYS"};
  }
  return options;
}

// The text is a raw string, so "\r" and "\xHH" are printed as written, and it starts right after
// the opening parenthesis to avoid a blank first line. The defaults it states are typed in, not
// taken from HostOptions, and must be changed along with them.
std::string usageText() {
  return R"(Usage: vantrel [OPTION...] [--] [ARGUMENT...]
Shows a caller the last callers of the board, as the BBS host would run the plug-in.
The ARGUMENTs are the plug-in's command line: a caller count, /H for aliases, /N=<node>.

  --system-dir DIR        the BBS system directory (BINLOG.PB, USERDOES.<node>);
                          default: the bundled sample system
  --config-dir DIR        where VANTREL.INI lives; default: the system directory
  --screen-dir DIR        where screen files are found; default: the system directory
  --node N                the caller's node; default 1
  --activity-detail TEXT  a second line for the node activity file
  --keys KEYS             play the caller from the key script KEYS; no terminal is used
                          (\r Enter, \e Escape, \xHH a byte, {N} N polls without a key);
                          without it the caller is on standard input and output, or
                          on the connection --socket or --connect gives
  --trace FILE            write every host operation to FILE, one line each
  --charset auto|utf8|cp437
                          how code page 437 reaches the caller; default auto: cp437
                          for a door (--dropfile, --door32, --socket or --connect),
                          utf8 at a console whose locale is UTF-8, cp437 otherwise
  --host-log FILE         append the plug-in's announcements to FILE
  --dropfile FILE         the BBS's drop file: DOOR32.SYS, DOOR.SYS or DORINFOn.DEF,
                          known by its name in any case; gives the node, the time left
                          (--time-limit's default) and whether the terminal does ANSI
                          (plain: as --ascii); --node and --time-limit, when given, win
  --door32 FILE           take the node from line 11 of a DOOR32.SYS drop file
                          (--node, when given too, wins)
  --socket FD|0|dropfile  serve the caller on a raw telnet socket: the inherited
                          descriptor FD, standard input and output for 0, or the
                          handle on line 2 of the DOOR32.SYS given with --dropfile
  --connect [HOST:]PORT   connect to a port the BBS listens on for its door and serve
                          the caller there, speaking telnet; HOST defaults to this machine
  --no-telnet             with --socket or --connect: the socket carries plain bytes
                          (the BBS deals with telnet itself), so 0xFF is not doubled
                          and no input is taken for a telnet command
  --idle-limit SECONDS    hang up after that long without a key; default 0, no limit
  --time-limit MINUTES    hang up when the caller's time is up; default the drop file's
                          time left, else no limit; 0 for no limit
  --ascii                 for a terminal without ANSI: each page as plain lines, once,
                          whenever the caller is waited for; no escape sequences
  --snapshot DIR          write the screen to DIR whenever the caller is waited for
  --help, --version       what they say
)";
}

}  // namespace vantrel
