// vantrel: the stand-in BBS host. It sets up a host for one caller, runs the plug-in with
// its command line and exits 0 however the run ended. A wrong host option exits 2; a
// snapshot that could not be written exits 1 after the run. With a key script (--keys) the
// scripted host plays the caller; without one, the caller is at the terminal (or the
// connection) on standard input and output.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/files/drop_file.h"
#include "host/os/message.h"
#include "host/program/command_line.h"
#include "host/program/run_hosted.h"
#include "host/screen/snapshot_recorder.h"
#include "host/scripted/key_script.h"
#include "host/scripted/key_script_player.h"
#include "host/terminal/terminal_host.h"
#include "host/trace/trace.h"
#include "host/trace/tracing_host.h"

#ifndef VANTREL_SAMPLE_DIR
#define VANTREL_SAMPLE_DIR "sample"
#endif

namespace {

using namespace vantrel;

int optionError(const std::string& message) {
  writeMessage("vantrel", message, " (see vantrel --help)");
  return 2;
}

// Descriptors 0, 1 and 2 that the run was started without are held by /dev/null, before
// anything else is opened: otherwise the next descriptor opened (the signal pipe, a trace
// file) would take one of them and be read as the keyboard or written with the screen.
// False when /dev/null cannot be had.
bool holdStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held != fd) return false;
  }
  return true;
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
  // The scripted host: the trace around a player of the key script. Its waits take no
  // time, so the trace is written in whole gatherings, never before each wait.
  KeyScriptPlayer player(hostValues(options), options.screenDir.value_or(options.systemDir),
                         std::get<std::vector<KeyStep>>(std::move(keys)));
  if (snapshots) player.showScreenTo(*snapshots);
  TracingHost host(player, trace, false);
  runHosted(host, options.pluginArguments);
  return reportLostSnapshots(snapshots.get());
}

int runAtTerminal(const HostOptions& options) {
  TerminalSettings settings;
  settings.charset = options.charset;
  settings.perPoll = std::chrono::microseconds(options.pollMicros);
  settings.screenDirectory = options.screenDir.value_or(options.systemDir);
  settings.hostLog = options.hostLog;
  settings.idleLimit = std::chrono::seconds(options.idleLimitSeconds);
  auto recorder = makeSnapshotRecorder(options.snapshotDir, options.charset);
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
  if (!holdStandardDescriptors()) return 1;
  // A file that would grow past the size limit is a write that fails (the activity file is
  // left as it was, a trace stops), not the end of the run.
  ::signal(SIGXFSZ, SIG_IGN);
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
    auto node = readDoor32Node(*options.door32);
    if (auto* error = std::get_if<DropFileError>(&node)) return optionError(error->message);
    if (!options.nodeGiven) options.node = std::get<std::int16_t>(node);
  }
  if (options.keys) return runScripted(options);
  try {
    return runAtTerminal(options);
  } catch (const std::exception& failure) {
    // The host is gone by now, and with it the terminal is as it was found.
    writeMessage("vantrel", failure.what());
    return 1;
  }
}
