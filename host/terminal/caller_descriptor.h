// What a descriptor the run is handed must be for a caller to be on it. A run that took
// anything else would talk to nobody: a pipe given as a socket was opened again for
// writing and read the run's own screen back as keys; a listening or unconnected socket or
// a directory ended the run at once with nothing shown.
//  - A socket (--socket N, or the descriptor DOOR32.SYS names): a stream socket, connected
//    (it has a peer), not listening, open for reading and writing. A datagram socket is
//    refused even when connected: its messages can be dropped or reordered.
//  - Standard input: open for reading; not a directory; when a socket, one as above.
//  - Standard output: open for writing; not a directory; when a socket, one as above.
// A terminal, a pipe, a character device or a regular file may be standard input or output.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

// Nothing when `fd` can carry a caller's session as a socket; else why not, to follow
// "descriptor N " in a message ("is a pipe, not a connected stream socket").
std::optional<std::string> whyNotACallerSocket(int fd);

// Nothing when `fd` can be the standard input (`forReading`) or output of a caller's
// session; else why not, as above.
std::optional<std::string> whyNotACallerStream(int fd, bool forReading);

// Whether `fd` is an open descriptor.
bool isOpenDescriptor(int fd);

}  // namespace vantrel
