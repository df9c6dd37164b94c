// The one way the tests start the vantrel program: posix_spawn of the built binary with
// descriptors of the test's choosing (spawnVantrelWith, on spawnProgramWith, which binlog's
// tests use too), and what is built on it: a run to
// its end with its output kept (runVantrel), and a caller's connection to a running one
// (Connection).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/os/file_descriptor.h"
#include "tests/test_system.h"

extern char** environ;

namespace vantrel::test {

namespace fs = std::filesystem;

// Starts the program at `path` with `arguments` and `actions` (which it destroys); -1 if it
// cannot.
inline pid_t spawnProgramWith(const char* path, const std::vector<std::string>& arguments,
                              posix_spawn_file_actions_t& actions) {
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Makes `actions` give a program /dev/null for its standard input, output and error, and
// each descriptor `source` of the test's as its descriptor `target` (pairs of target,
// source): a door handed its caller's socket, with nothing else to say.
inline void quietActionsWith(posix_spawn_file_actions_t& actions,
                             const std::vector<std::pair<int, int>>& fds) {
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto [target, source] : fds) posix_spawn_file_actions_adddup2(&actions, source, target);
}

// Starts `vantrel` with `arguments` and `actions` (which it destroys); -1 if it cannot.
// Every other way below starts it through this one.
inline pid_t spawnVantrelWith(const std::vector<std::string>& arguments,
                              posix_spawn_file_actions_t& actions) {
  return spawnProgramWith(VANTREL_BINARY, arguments, actions);
}

// Starts `vantrel` with `arguments`, its standard output and error going to the files
// named (or nowhere), its standard input /dev/null.
inline pid_t spawnVantrel(const std::vector<std::string>& arguments,
                          const fs::path& outPath = "/dev/null",
                          const fs::path& errPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  return spawnVantrelWith(arguments, actions);
}

// The exit status of `pid`, or 128 + the signal that ended it. A process still running
// after `limit` is killed, and the test fails saying so.
inline int waitForExit(pid_t pid,
                       std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
  if (pid <= 0) return -1;
  const std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (pid_t ended; (ended = ::waitpid(pid, &status, WNOHANG)) != pid;) {
    if (ended < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= end) {
      ADD_FAILURE() << "process " << pid << " still running after "
                    << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
                    << " s: killed";
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::usleep(1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

// Runs `vantrel` with `arguments` to its end.
inline ProcessResult runVantrel(const std::vector<std::string>& arguments) {
  TempDir outputs;
  const fs::path out = outputs.path() / "stdout";
  const fs::path err = outputs.path() / "stderr";
  int status = waitForExit(spawnVantrel(arguments, out, err));
  return {status, readFile(out), readFile(err)};
}

// A vantrel process on descriptors of the test's choosing: its caller's connection (a pipe
// or a terminal) on standard input and output, as a BBS hands a door program its caller.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `vantrel` with `arguments`; `in`, `out` and `err` become its standard input,
  // output and error.
  Connection(const std::vector<std::string>& arguments, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_ = spawnVantrelWith(arguments, actions);
  }
  // Starts `vantrel` with `arguments` and the descriptors that `actions` (which it
  // destroys) give it.
  Connection(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions)
      : pid_(spawnVantrelWith(arguments, actions)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  struct End {
    int status;         // the exit status, or 128 + the signal that ended it
    double cpuSeconds;  // what the process spent, user and system
  };
  // Waits up to `limit` for the process to end; nothing when it has not (it is killed when
  // the connection goes). `drain`, when given, is read meanwhile so that output never
  // blocks the process.
  std::optional<End> waitForEnd(Clock::duration limit, int drain = -1) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (drain >= 0) readAvailable(drain, drained_);
      int status = 0;
      struct rusage usage {};
      if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        ended_ = true;
        double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return End{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), cpu};
      }
      ::usleep(2000);
    }
    return std::nullopt;
  }

  // Appends what `fd` has to `into` until `text` is in it; false after `limit`.
  static bool readUntil(int fd, std::string& into, std::string_view text, Clock::duration limit) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (into.find(text) != std::string::npos) return true;
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) > 0 && !readAvailable(fd, into)) break;
    }
    return into.find(text) != std::string::npos;
  }

 private:
  // Reads what is there without waiting; false at the end or on an error.
  static bool readAvailable(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) <= 0) return true;
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      into.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  std::string drained_;
};

// A pipe, both ends closed when it goes.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    read = FileDescriptor(fds[0]);
    write = FileDescriptor(fds[1]);
  }
  FileDescriptor read;
  FileDescriptor write;
};

}  // namespace vantrel::test
