// vantrel: the stand-in BBS host. It sets up a host for one caller, runs the plug-in with
// its command line and exits 0 however the run ended. A wrong host option exits 2; a
// connection that cannot be made (--connect) exits 1 before the run, a snapshot that could
// not be written exits 1 after it. With a key script (--keys) the scripted host plays the
// caller; without one, the caller is at the terminal (or the connection) on standard input
// and output, or on the telnet socket that --socket or --connect gives.
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/files/door32_file.h"
#include "host/program/charset_choice.h"
#include "host/program/command_line.h"
#include "host/program/run_hosted.h"
#include "host/screen/snapshot_recorder.h"
#include "host/scripted/key_script.h"
#include "host/scripted/scripted_host.h"
#include "host/terminal/connect_back.h"
#include "host/terminal/terminal_host.h"
#include "host/trace/trace.h"
#include "host/trace/tracing_host.h"

#ifndef VANTREL_SAMPLE_DIR
#define VANTREL_SAMPLE_DIR "sample"
#endif

namespace {

using namespace vantrel;

int optionError(const std::string& message) {
  std::fprintf(stderr, "vantrel: %s (see vantrel --help)\n", message.c_str());
  return 2;
}

HostValues hostValues(const HostOptions& options) {
  HostValues values;
  values.systemPath = options.systemDir.string() + "\\";
  values.nodeNumber = options.node;
  values.configDirectory = options.configDir.value_or(options.systemDir).string();
  values.activityDetail = options.activityDetail;
  return values;
}

int runScripted(const HostOptions& options) {
  auto keys = parseKeyScript(options.keys.value_or(""));
  if (auto* error = std::get_if<KeyScriptError>(&keys)) return optionError(error->message);
  TraceSink trace;
  if (options.trace && !trace.openFile(*options.trace)) {
    return optionError("cannot write the trace file '" + options.trace->string() + "'");
  }
  auto recorder = makeSnapshotRecorder(options.snapshotDir, Charset::utf8);
  if (auto* error = std::get_if<std::string>(&recorder)) return optionError(*error);
  auto& snapshots = std::get<std::unique_ptr<SnapshotRecorder>>(recorder);
  ScriptedHost host(hostValues(options), options.screenDir.value_or(options.systemDir),
                    std::get<std::vector<KeyStep>>(std::move(keys)), trace);
  if (snapshots) host.showScreenTo(*snapshots);
  runHosted(host, options.pluginArguments);
  return reportLostSnapshots(snapshots.get());
}

// Where the caller is: the descriptors, and the socket the run made, if any.
struct CallerLink {
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  bool telnet = false;
  FileDescriptor connected;  // --connect's socket
};

bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// The caller's connection as the options choose it; a message and an exit status when it
// cannot be had.
std::variant<CallerLink, std::pair<std::string, int>> callerLink(const HostOptions& options) {
  CallerLink link;
  if (options.socketFrom == HostOptions::SocketFrom::descriptor) {
    link.telnet = true;
    if (options.socketFd != 0) link.input = link.output = options.socketFd;
    for (int fd : {link.input, link.output}) {
      if (!isOpen(fd)) {
        return std::pair{"--socket " + std::to_string(options.socketFd) + ": descriptor " +
                             std::to_string(fd) + " is not open",
                         2};
      }
    }
  } else if (options.connect) {
    auto connected = connectBack(*parsePortAddress(*options.connect), std::chrono::seconds(10));
    if (auto* error = std::get_if<std::string>(&connected)) return std::pair{*error, 1};
    link.telnet = true;
    link.connected = std::move(std::get<FileDescriptor>(connected));
    link.input = link.output = link.connected.get();
  }
  return link;
}

int runAtTerminal(const HostOptions& options) {
  auto link = callerLink(options);
  if (auto* error = std::get_if<std::pair<std::string, int>>(&link)) {
    if (error->second == 2) return optionError(error->first);
    std::fprintf(stderr, "vantrel: %s\n", error->first.c_str());
    return error->second;
  }
  CallerLink& caller = std::get<CallerLink>(link);
  const bool door = options.door32 || options.dropFile ||
                    options.socketFrom != HostOptions::SocketFrom::none || options.connect;
  const Charset charset = chooseCharset(options.charset, door, environmentCodeset());
  TerminalSettings settings;
  settings.inputFd = caller.input;
  settings.outputFd = caller.output;
  settings.telnet = caller.telnet;
  settings.charset = charset;
  settings.perPoll = std::chrono::microseconds(options.pollMicros);
  settings.screenDirectory = options.screenDir.value_or(options.systemDir);
  settings.hostLog = options.hostLog;
  settings.idleLimit = std::chrono::seconds(options.idleLimitSeconds);
  settings.timeLimit = std::chrono::minutes(options.timeLimitMinutes.value_or(0));
  auto recorder = makeSnapshotRecorder(options.snapshotDir, charset);
  if (auto* error = std::get_if<std::string>(&recorder)) return optionError(*error);
  auto& snapshots = std::get<std::unique_ptr<SnapshotRecorder>>(recorder);
  settings.snapshots = snapshots.get();
  TraceSink trace;
  if (options.trace && !trace.openFile(*options.trace)) {
    return optionError("cannot write the trace file '" + options.trace->string() + "'");
  }
  {
    TerminalHost host(hostValues(options), std::move(settings));
    std::optional<TracingHost> traced;
    if (options.trace) traced.emplace(host, trace, true);
    runHosted(traced ? static_cast<HostServices&>(*traced) : host, options.pluginArguments);
  }  // the terminal is restored before a lost snapshot is reported
  return reportLostSnapshots(snapshots.get());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  auto parsed = parseHostOptions(words);
  if (auto* error = std::get_if<OptionError>(&parsed)) return optionError(error->message);
  HostOptions& options = std::get<HostOptions>(parsed);
  if (options.action == HostOptions::Action::help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (options.action == HostOptions::Action::version) {
    std::puts("vantrel 3.00");
    return 0;
  }
  if (options.systemDir.empty()) options.systemDir = VANTREL_SAMPLE_DIR;
  if (options.door32) {
    auto drop = readDoor32File(*options.door32);
    if (auto* error = std::get_if<Door32Error>(&drop)) return optionError(error->message);
    if (!options.nodeGiven) options.node = std::get<Door32Drop>(drop).node;
  }
  if (options.keys) return runScripted(options);
  try {
    return runAtTerminal(options);
  } catch (const std::exception& failure) {
    // The host is gone by now, and with it the terminal is as it was found.
    std::fprintf(stderr, "vantrel: %s\n", failure.what());
    return 1;
  }
}
