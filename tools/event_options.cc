/*
 * Turns the words of a login or logout command into a call in two steps. The first step checks the
 * words from left to right, stops at the first wrong one and stores only what was given; it opens
 * no file. The second step reads the drop file, if one is named, and fills the gaps from it and
 * then from defaults. Between the steps an empty optional means "not given", which is how a value
 * of 0 stays different from no value.
 */
#include "tools/event_options.h"

#include <limits>

#include "host/files/drop_file.h"
#include "host/os/whole_number.h"
#include "host/trace/trace.h"

namespace vantrel {
namespace {

using Parsed = std::variant<EventOptions, ParseError>;

// `least` narrows the range below what the type allows. The node passes its type's minimum and so
// gets no further limit, while the speed passes 0, which refuses -1.
template <typename Number>
std::optional<Number> numberIn(std::string_view text, Number least) {
  std::optional<Number> value = wholeNumber<Number>(text);
  if (value && *value < least) return std::nullopt;
  return value;
}

// Makes an empty text look like one not given, so that the next source is asked. It serves the
// command line and the drop file alike.
std::optional<std::string> nonEmpty(std::string value) {
  if (value.empty()) return std::nullopt;
  return value;
}

// Stores the value of `option`; an error message when it is not one.
std::optional<std::string> take(EventOptions& options, std::string_view option,
                                const std::string& value) {
  if (option == "--node") {
    options.node = numberIn<std::int16_t>(value, std::numeric_limits<std::int16_t>::min());
    if (!options.node) return "--node takes a node number from -32768 to 32767";
  } else if (option == "--name") {
    // An empty value is no error here. It also clears a name set by an earlier --name, since a
    // repeated option replaces the one before.
    options.name = nonEmpty(value);
  } else if (option == "--alias") {
    options.alias = nonEmpty(value);
  } else if (option == "--speed") {
    options.speed = numberIn<std::int32_t>(value, 0);
    if (!options.speed) return "--speed takes a number of bits per second from 0 to 2147483647";
  } else if (option == "--dropfile") {
    if (value.empty()) return "--dropfile takes a file";
    options.dropFile = value;
  } else if (option == "--at") {
    options.at = parseLocalTime(value);
    if (!options.at) return "--at takes a local time as \"YYYY-MM-DD HH:MM\"";
  }
  // No branch for unknown options is needed: the caller lets through only those that takesValue
  // accepts, and each of them has a branch above. A new option has to be added in both places.
  return std::nullopt;
}

bool takesValue(std::string_view option, EventOptions::Event event) {
  if (option == "--node" || option == "--dropfile" || option == "--at") return true;
  return event == EventOptions::Event::login &&
         (option == "--name" || option == "--alias" || option == "--speed");
}

}  // namespace

std::variant<EventOptions, ParseError> parseEventOptions(std::span<const std::string> words) {
  EventOptions options;
  // The test for no words comes first because words[0] does not exist in an empty list.
  if (words.empty() || (words[0] != "login" && words[0] != "logout")) {
    return ParseError{"the event is login or logout"};
  }
  const std::string& event = words[0];
  options.event = event == "login" ? EventOptions::Event::login : EventOptions::Event::logout;
  bool haveDir = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The directory may stand anywhere between the options. Values given as separate words do not
    // reach this test, as the code below steps over them; so "--speed -1" fails as a speed and not
    // as a directory.
    if (!word.starts_with("--")) {
      if (haveDir) {
        return ParseError{"one system directory only: " + quoteTraceString(word) +
                          " is a second (a value with blanks needs quotes)"};
      }
      if (word.empty()) return ParseError{"the system directory is an empty word"};
      options.systemDir = word;
      haveDir = true;
      continue;
    }
    std::size_t equals = word.find('=');
    // Without "=" the position is npos, and substr then gives the whole word.
    std::string option = word.substr(0, equals);
    // "--hidden=1", or --hidden on a logout, is not caught here and goes on to takesValue, which
    // refuses it.
    if (option == "--hidden" && options.event == EventOptions::Event::login &&
        equals == std::string::npos) {
      options.hidden = true;
      continue;
    }
    if (!takesValue(option, options.event)) {
      return ParseError{quoteTraceString(option) + " is not an option of binlog " + event};
    }
    std::string value;
    if (equals != std::string::npos) {
      // Only the first "=" divides the word: "--name=a=b" gives the name "a=b".
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      // Moving i on keeps the loop from reading the value as a word of its own. The value is taken
      // even when it starts with "--".
      value = words[++i];
    } else {
      return ParseError{option + " needs a value"};
    }
    if (auto error = take(options, option, value)) return ParseError{*error};
  }
  if (!haveDir) return ParseError{"binlog " + event + " needs the system directory"};
  // A missing name is not reported yet, because the drop file may still supply it.
  if (!options.node && !options.dropFile) {
    return ParseError{"binlog " + event + " needs --node or --dropfile"};
  }
  return options;
}

std::variant<BegunCall, ParseError> resolveEvent(const EventOptions& options,
                                                 const LocalTime& now) {
  BegunCall call;
  call.login = options.at.value_or(now);
  std::optional<DropFile> drop;
  // The file is read even when --node is given, so an unreadable drop file fails a logout as well.
  if (options.dropFile) {
    auto read = readDropFile(*options.dropFile);
    if (auto* error = std::get_if<ParseError>(&read)) return ParseError{error->message};
    drop = std::get<DropFile>(std::move(read));
  }
  call.node = options.node.value_or(drop ? drop->node : 1);
  // A logout needs no more than node and time; name, alias and speed keep the defaults of
  // BegunCall.
  if (options.event == EventOptions::Event::logout) return call;

  std::optional<std::string> name = options.name;
  std::optional<std::string> alias = options.alias;
  std::optional<std::int32_t> speed = options.speed;
  if (drop) {
    if (!name) name = nonEmpty(drop->name);
    if (!alias) alias = nonEmpty(drop->alias);
    if (!speed) speed = drop->speed;
  }
  // Past this check at least one of the two is set, so the empty text in the next step is not
  // reached.
  if (!name && !alias) {
    return ParseError{options.dropFile
                          ? "neither --name, --alias nor the drop file gives the caller's name"
                          : "binlog login needs --name or --alias"};
  }
  call.name = name.value_or(alias.value_or(""));
  // Has to follow the name, from which it takes its fallback. With only --alias Frost the name
  // becomes Frost and the alias stays Frost; with only --name Aino both are Aino.
  call.alias = alias.value_or(call.name);
  call.speed = speed.value_or(kDefaultSpeed);
  call.hidden = options.hidden;
  return call;
}

}  // namespace vantrel
