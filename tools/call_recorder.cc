#include "tools/call_recorder.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/dos_path.h"
#include "host/os/file_descriptor.h"
#include "host/os/file_io.h"
#include "host/trace/trace.h"

namespace vantrel {
namespace {

using std::filesystem::path;

// How long an event waits for another on the same node (or for the log) before it gives up:
// far longer than any event takes, short enough that a BBS's logoff does not hang for good.
constexpr auto kLockPatience = std::chrono::seconds(30);

// Files are made readable and writable for all that the umask lets through (as the node's
// state is): a board whose login and logout events run as different users in one group sets
// a umask of 002.
constexpr mode_t kNewFileMode = 0666;

// The most of a node's state that is read; a state is some 200 bytes.
constexpr std::uint64_t kStateLimit = 64 * 1024;

OsStatus lockWithinPatience(int fd, const path& file) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    OsResult<bool> locked = tryLockFile(fd);
    if (!locked) return locked.error().as("lock", file);
    if (*locked) return {};
    if (std::chrono::steady_clock::now() >= deadline) {
      return OsError{"lock", file, EWOULDBLOCK, "held by another event for 30 seconds"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class NodeFiles {
 public:
  // The log is the door's: an existing entry that differs only in case (binlog.pb) is it.
  NodeFiles(path dir, std::int16_t node)
      : dir_(std::move(dir)),
        node_(node),
        log_(findEntryIgnoringCase(dir_, "BINLOG.PB").value_or(dir_ / "BINLOG.PB")) {}
  const path& dir() const { return dir_; }
  std::int16_t node() const { return node_; }
  path state() const { return dir_ / nodeStateName(node_); }
  path lock() const { return dir_ / (nodeStateName(node_) + ".lock"); }
  path broken() const { return dir_ / (nodeStateName(node_) + ".broken"); }
  const path& log() const { return log_; }

 private:
  path dir_;
  std::int16_t node_;
  path log_;
};

// Opens (or makes) one of the recorder's own files: a regular file only, found without
// waiting (a named pipe in its place would hold the event in open for ever).
OsResult<FileDescriptor> openOwnFile(const path& file, int flags) {
  OsResult<RegularFile> opened = openRegular(file, flags | O_CREAT, kNewFileMode);
  if (!opened) return opened.error().as("open", file);
  return std::move(opened->fd);
}

OsResult<FileDescriptor> lockNode(const NodeFiles& files) {
  OsResult<FileDescriptor> lock = openOwnFile(files.lock(), O_RDONLY | O_NOFOLLOW);
  if (!lock) return lock;
  if (OsStatus locked = lockWithinPatience(lock->get(), files.lock()); !locked) {
    return locked.error();
  }
  return lock;
}

// Replaces the node's state with `state` whole: a new file beside it, flushed, renamed over
// it, the rename itself flushed with the directory.
OsStatus writeState(const NodeFiles& files, const NodeState& state) {
  if (OsStatus replaced = replaceWholeFile(files.state(), formatNodeState(state)); !replaced) {
    return replaced;
  }
  return syncDirectory(files.dir());
}

OsResult<StateFound> readState(const NodeFiles& files) {
  return readNodeState(files.state());
}

}  // namespace

OsResult<StateFound> readNodeState(const std::filesystem::path& path) {
  OsResult<RegularFile> file = openRegular(path, O_RDONLY | O_NOFOLLOW);
  if (!file) {
    switch (file.error().code) {
      case ENOENT:
        return StateFound{NoCall{}};
      case ELOOP:
        return StateFound{BrokenState{"a symbolic link"}};
      case EISDIR:
      case EINVAL:
        return StateFound{BrokenState{"not a regular file"}};
      default:
        return file.error();
    }
  }
  // A state is a few lines: a larger file is none, and is not read (a sparse file of
  // gigabytes would cost as many in memory), neither when it is that large already nor when
  // it grows while it is read.
  const std::string tooLarge = "larger than " + std::to_string(kStateLimit) + " bytes";
  if (file->size > kStateLimit) return StateFound{BrokenState{tooLarge}};
  OsResult<std::string> text = readStart(file->fd.get(), kStateLimit + 1);
  if (!text) return text.error().as("read", path);
  if (text->size() > kStateLimit) return StateFound{BrokenState{tooLarge}};
  auto parsed = parseNodeState(*text);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return StateFound{BrokenState{error->message}};
  }
  return StateFound{std::get<NodeState>(std::move(parsed))};
}

namespace {

OsResult<FileDescriptor> openLog(const path& log) {
  return openOwnFile(log, O_RDWR | O_APPEND);
}

OsResult<std::uint64_t> sizeOf(int fd, const path& file) {
  OsResult<std::uint64_t> size = fileSize(fd);
  if (!size) return size.error().as("read", file);
  return size;
}

// Whether a record at a whole-record offset from `from` on is `record`.
OsResult<bool> logHolds(int fd, const path& log, const RecordBytes& record, std::uint64_t from,
                        std::uint64_t size) {
  std::vector<std::byte> block(256 * kCallerRecordSize);
  for (std::uint64_t at = from - from % kCallerRecordSize; at + kCallerRecordSize <= size;) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(block.size(), (size - at) / kCallerRecordSize * kCallerRecordSize));
    std::size_t got = 0;
    while (got < want) {
      OsResult<std::size_t> n = readSomeAt(fd, at + got, std::span(block).subspan(got, want - got));
      if (!n) return n.error().as("read", log);
      if (*n == 0) return false;
      got += *n;
    }
    for (std::size_t i = 0; i < want; i += kCallerRecordSize) {
      if (std::memcmp(block.data() + i, record.data(), kCallerRecordSize) == 0) return true;
    }
    at += want;
  }
  return false;
}

// Appends `records` (whole records) to the log open on `fd`, now `size` bytes long, in one
// write. A log whose end is not a whole record (a writer died half way) is first filled up to
// one with zeros, in the same write, so that these records and every later one stand where a
// reader looks for them.
OsStatus writeRecords(int fd, const path& log, std::uint64_t size, std::string_view records) {
  std::string bytes((kCallerRecordSize - size % kCallerRecordSize) % kCallerRecordSize, '\0');
  bytes.append(records);
  OsResult<std::size_t> written = writeSome(fd, bytes);
  if (!written) return written.error().as("append to", log);
  if (*written != bytes.size()) {
    return OsError{"append to", log, EIO,
                   "only " + std::to_string(*written) + " of " + std::to_string(bytes.size()) +
                       " bytes were written (is the disk full?)"};
  }
  if (OsStatus synced = syncFile(fd); !synced) return synced.error().as("flush", log);
  return {};
}

std::string_view textOf(const RecordBytes& record) {
  return std::string_view(reinterpret_cast<const char*>(record.data()), record.size());
}

// Appends `record` to the log (writeRecords), unless a record after `from` is already it.
OsStatus appendOnce(int fd, const path& log, const RecordBytes& record, std::uint64_t from) {
  if (OsStatus locked = lockWithinPatience(fd, log); !locked) return locked;
  OsResult<std::uint64_t> size = sizeOf(fd, log);
  if (!size) return size.error();
  OsResult<bool> there = logHolds(fd, log, record, from, *size);
  if (!there) return there.error();
  if (!*there) return writeRecords(fd, log, *size, textOf(record));
  return {};  // the lock goes with the descriptor
}

// Appends the record of a call whose ending is under way, and forgets the call.
OsStatus finishCall(const NodeFiles& files, int log, const NodeState& state) {
  const RecordBytes record = encodeCallerRecord(callRecord(state.call, state.ending->logout));
  if (OsStatus appended = appendOnce(log, files.log(), record, state.ending->logSize); !appended) {
    return appended;
  }
  return removeFile(files.state());
}

OsStatus finishCall(const NodeFiles& files, const NodeState& state) {
  OsResult<FileDescriptor> log = openLog(files.log());
  if (!log) return log.error();
  return finishCall(files, log->get(), state);
}

OsStatus endCall(const NodeFiles& files, const BegunCall& call, const LocalTime& logout) {
  OsResult<FileDescriptor> log = openLog(files.log());
  if (!log) return log.error();
  OsResult<std::uint64_t> size = sizeOf(log->get(), files.log());
  if (!size) return size.error();
  NodeState ending{call, EndingCall{logout, *size}};
  if (OsStatus noted = writeState(files, ending); !noted) return noted;
  return finishCall(files, log->get(), ending);
}

std::string describe(const BegunCall& call) {
  return "the call of " + quoteTraceString(call.name.empty() ? call.alias : call.name) + " begun " +
         formatLocalTime(call.login);
}

// Settles what an earlier event left on the node: a call half ended is finished, a state
// that cannot be read is moved aside. Returns the call still begun, if any.
OsResult<std::optional<BegunCall>> settle(const NodeFiles& files, EventDone& done) {
  OsResult<StateFound> found = readState(files);
  if (!found) return found.error();
  if (auto* broken = std::get_if<BrokenState>(&*found)) {
    if (OsStatus moved = renameFile(files.state(), files.broken()); !moved) return moved.error();
    done.notes.push_back("node " + std::to_string(files.node()) +
                         ": the state file cannot be read (" + broken->why + "); it was moved to " +
                         files.broken().filename().string());
    return std::optional<BegunCall>();
  }
  if (auto* state = std::get_if<NodeState>(&*found)) {
    if (!state->ending) return std::optional<BegunCall>(state->call);
    if (OsStatus finished = finishCall(files, *state); !finished) return finished.error();
    done.notes.push_back("node " + std::to_string(files.node()) + ": finished recording " +
                         describe(state->call) + ", which an earlier event left half done");
  }
  return std::optional<BegunCall>();
}

// The failure told as one to record the event: "cannot record the login on node 3: cannot
// open 'NAME': ...", and where the system directory is at fault, what it must be (a state
// the sysop made read-only is refused for itself, not for the directory).
OsError failed(const NodeFiles& files, std::string_view event, const OsError& error) {
  std::string reason = error.message();
  const bool stateReadOnly = error.code == EACCES && error.path == files.state();
  if (!stateReadOnly && (error.code == EACCES || error.code == EPERM || error.code == EROFS ||
                         error.code == ENOENT)) {
    reason += " (the system directory '" + files.dir().string() + "' must exist and be writable)";
  }
  return OsError{"record the " + std::string(event) + " on node " + std::to_string(files.node()),
                 {},
                 error.code,
                 reason};
}

}  // namespace

OsStatus appendToLog(const std::filesystem::path& log, std::string_view records) {
  OsResult<FileDescriptor> fd = openLog(log);
  if (!fd) return fd.error();
  if (records.empty()) return {};
  if (OsStatus locked = lockWithinPatience(fd->get(), log); !locked) return locked;
  OsResult<std::uint64_t> size = sizeOf(fd->get(), log);
  if (!size) return size.error();
  return writeRecords(fd->get(), log, *size, records);
}

std::string nodeStateName(std::int16_t node) {
  return "BINCALL." + std::to_string(node);
}

EventResult recordLogin(const std::filesystem::path& systemDir, const BegunCall& call) {
  const NodeFiles files(systemDir, call.node);
  EventDone done;
  OsResult<FileDescriptor> lock = lockNode(files);
  if (!lock) return failed(files, "login", lock.error());
  OsResult<std::optional<BegunCall>> unended = settle(files, done);
  if (!unended) return failed(files, "login", unended.error());
  if (*unended) {
    if (OsStatus ended = endCall(files, **unended, call.login); !ended) {
      return failed(files, "login", ended.error());
    }
    done.notes.push_back("node " + std::to_string(call.node) + ": " + describe(**unended) +
                         " was never ended; it is recorded as ended at this login, " +
                         formatLocalTime(call.login));
  }
  if (OsStatus noted = writeState(files, NodeState{call, std::nullopt}); !noted) {
    return failed(files, "login", noted.error());
  }
  return done;
}

EventResult recordLogout(const std::filesystem::path& systemDir, std::int16_t node,
                         const LocalTime& logout) {
  const NodeFiles files(systemDir, node);
  EventDone done;
  OsResult<FileDescriptor> lock = lockNode(files);
  if (!lock) return failed(files, "logout", lock.error());
  OsResult<std::optional<BegunCall>> begun = settle(files, done);
  if (!begun) return failed(files, "logout", begun.error());
  if (!*begun) {
    done.notes.push_back("node " + std::to_string(node) + ": no call begun; nothing recorded");
    return done;
  }
  if (OsStatus ended = endCall(files, **begun, logout); !ended) {
    return failed(files, "logout", ended.error());
  }
  return done;
}

}  // namespace vantrel
