// What is wrong with a piece of text a person wrote: a command line, a drop file, a key
// script, the text form of the log, the node state binlog keeps.
//
// The convention, beside host/os/os_error.h's for the system: a parser returns
// std::variant<Value, ParseError>; the message says what is wrong and where (the option,
// the line), in one line without the program's name, so that the program shows it as it is
// and the person can mend the text. A failure of the system while reading the text (a file
// that cannot be opened) is an OsError where it happens and reaches the person told in the
// same words as the rest of the text's errors.
#pragma once

#include <string>

namespace vantrel {

struct ParseError {
  std::string message;
};

}  // namespace vantrel
