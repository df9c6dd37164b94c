// vantrel: the stand-in BBS host. It sets up a host for one caller, runs the plug-in with
// its command line and exits 0 however the run ended. A wrong host option, or a run without
// --system-dir whose bundled sample is missing, exits 2; a connection that cannot be made
// (--connect) exits 1 before the run, a snapshot that could not be written exits 1 after it.
// A descriptor that cannot carry a caller (host/terminal/caller_descriptor.h) is refused
// before the run: a wrong --socket exits 2, a wrong standard input or output 1. With a key
// script (--keys) the scripted host plays the caller; without one, the caller is at the
// terminal (or the connection) on standard input and output, or on the socket that --socket
// or --connect gives (speaking telnet on it unless --no-telnet says the BBS does that
// itself).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "host/files/drop_file.h"
#include "host/files/ini_file.h"
#include "host/os/file_descriptor.h"
#include "host/os/message.h"
#include "host/plugin_files.h"
#include "host/program/bundled_sample.h"
#include "host/program/charset_choice.h"
#include "host/program/command_line.h"
#include "host/program/run_hosted.h"
#include "host/program/run_watch.h"
#include "host/program/start_checks.h"
#include "host/screen/cp437_text.h"
#include "host/screen/snapshot_html.h"
#include "host/screen/snapshot_recorder.h"
#include "host/scripted/key_script.h"
#include "host/scripted/key_script_player.h"
#include "host/terminal/caller_descriptor.h"
#include "host/terminal/connect_back.h"
#include "host/terminal/end_of_run.h"
#include "host/terminal/host_log.h"
#include "host/terminal/terminal_host.h"
#include "host/trace/trace.h"
#include "host/trace/tracing_host.h"

namespace {

using namespace vantrel;

int optionError(const std::string& message) {
  writeMessage("vantrel", message, " (see vantrel --help)");
  return 2;
}

// Opens the trace file --trace names, if any.
OsStatus openTrace(TraceSink& trace, const HostOptions& options) {
  if (!options.trace) return {};
  OsStatus opened = trace.openFile(*options.trace);
  if (!opened) return opened.error().as("write the trace file", *options.trace);
  return {};
}

HostValues hostValues(const HostOptions& options) {
  HostValues values;
  values.systemPath = options.systemDir.string() + "\\";
  values.nodeNumber = options.node;
  values.configDirectory = options.configDir.value_or(options.systemDir).string();
  values.activityDetail = options.activityDetail;
  return values;
}

// Tells the operator what the host found before the run (start_checks.h).
void sayFindings(OperatorMessages& messages, const std::vector<std::string>& findings) {
  for (const std::string& finding : findings) messages.say(finding);
}

// The snapshots' web pages are titled with the board's name as the plug-in's INI file has it
// (its bbsname key, code page 437 text like every text of the file).
std::string snapshotTitle(const HostOptions& options) {
  if (!options.snapshotDir) return {};
  std::optional<std::string> name =
      readIniFileValue(hostValues(options).configDirectory + "\\VANTREL", "bbsname", 30);
  return snapshotPageTitle(cp437ToUtf8(name.value_or("")));
}

int runScripted(const HostOptions& options, OperatorMessages& messages,
                const std::vector<std::string>& findings) {
  auto keys = parseKeyScript(options.keys.value_or(""));
  if (auto* error = std::get_if<ParseError>(&keys)) return optionError(error->message);
  TraceSink trace;
  if (OsStatus opened = openTrace(trace, options); !opened) {
    return optionError(opened.error().message());
  }
  auto recorder = makeSnapshotRecorder(options.snapshotDir, Charset::utf8, snapshotTitle(options));
  if (!recorder) return optionError(recorder.error().message());
  std::unique_ptr<SnapshotRecorder>& snapshots = *recorder;
  // The scripted host: the trace around a player of the key script. Its waits take no
  // time, so the trace is written in whole gatherings, never before each wait.
  KeyScriptPlayer player(hostValues(options), options.screenDir.value_or(options.systemDir),
                         std::get<std::vector<KeyStep>>(std::move(keys)));
  if (snapshots) player.showScreenTo(*snapshots);
  TracingHost host(player, trace, false);
  RunWatch watched(host, messages);
  sayFindings(messages, findings);
  runHosted(watched, options.pluginArguments);
  return reportLostSnapshots(snapshots.get());
}

// Where the caller is: the descriptors, and the socket the run made, if any.
struct CallerLink {
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  TerminalSettings::Link kind = TerminalSettings::Link::terminalOrPipe;
  FileDescriptor connected;  // --connect's socket
};

// The caller's connection as the options choose it; when it cannot be had, what is wrong
// with the options or the connection that failed. Only --socket and --connect choose a socket: what
// a drop file says on its comm type line is not trusted (packages write 0, local, while they pass a
// socket).
std::variant<CallerLink, ParseError, OsError> callerLink(const HostOptions& options,
                                                         const std::optional<DropFile>& drop) {
  CallerLink link;
  const auto socket =
      options.noTelnet ? TerminalSettings::Link::plainSocket : TerminalSettings::Link::telnetSocket;
  if (options.socketFrom != HostOptions::SocketFrom::none) {
    link.kind = socket;
    std::string given = "--socket " + std::to_string(options.socketFd);
    int fd = options.socketFd;
    if (options.socketFrom == HostOptions::SocketFrom::dropFile) {
      given = "--socket dropfile (line 2 of " + options.dropFile->string() + ")";
      if (drop->format != DropFileFormat::door32Sys || !drop->commHandle || *drop->commHandle < 0) {
        return ParseError{"--socket dropfile: " + options.dropFile->string() +
                          " holds no socket handle (DOOR32.SYS line 2)"};
      }
      fd = *drop->commHandle;
    }
    if (fd != 0) link.input = link.output = fd;
    for (int each : {link.input, link.output}) {
      if (std::optional<std::string> why = whyNotACallerSocket(each)) {
        return ParseError{given + ": descriptor " + std::to_string(each) + " " + *why};
      }
    }
  } else if (options.connect) {
    OsResult<FileDescriptor> connected = connectBack(*options.connect, std::chrono::seconds(10));
    if (!connected) return connected.error();
    link.kind = socket;
    link.connected = std::move(*connected);
    link.input = link.output = link.connected.get();
  } else {
    // Standard input and output, as the shell or the BBS set them up.
    for (auto [fd, name] :
         {std::pair{STDIN_FILENO, "standard input"}, std::pair{STDOUT_FILENO, "standard output"}}) {
      if (std::optional<std::string> why = whyNotACallerStream(fd, fd == STDIN_FILENO)) {
        return OsError{"serve a caller on " + std::string(name), {}, 0, *why};
      }
    }
  }
  return link;
}

// `outputClosed`: the process was started without a standard output (now held by /dev/null).
int runAtTerminal(const HostOptions& options, const std::optional<DropFile>& drop,
                  bool outputClosed, OperatorMessages& messages,
                  const std::vector<std::string>& findings) {
  auto link = callerLink(options, drop);
  if (auto* error = std::get_if<ParseError>(&link)) return optionError(error->message);
  if (auto* error = std::get_if<OsError>(&link)) {
    writeMessage("vantrel", error->message());
    return 1;
  }
  CallerLink& caller = std::get<CallerLink>(link);
  const bool door = options.door32 || options.dropFile ||
                    options.socketFrom != HostOptions::SocketFrom::none || options.connect;
  const Charset charset = chooseCharset(options.charset, door, environmentLocale());
  TerminalSettings settings;
  settings.inputFd = caller.input;
  settings.outputFd = caller.output;
  settings.link = caller.kind;
  // A caller who can see nothing has hung up.
  settings.callerGone = outputClosed && caller.output == STDOUT_FILENO;
  settings.charset = charset;
  settings.perPoll = std::chrono::microseconds(options.pollMicros);
  settings.screenDirectory = options.screenDir.value_or(options.systemDir);
  settings.hostLog = &messages;
  settings.idleLimit = std::chrono::seconds(options.idleLimitSeconds);
  // The drop file's time left may be capped, a constant or (one package) in seconds; a
  // sysop who knows better says --time-limit.
  std::optional<int> minutes = options.timeLimitMinutes;
  if (!minutes && drop) minutes = drop->minutesLeft;
  settings.timeLimit = std::chrono::minutes(minutes.value_or(0));
  settings.plain = options.ascii || (drop && !drop->ansi);
  if (drop) {
    settings.linkBitsPerSecond = callerLinkSpeed(*drop);
    settings.screenRows = drop->screenRows;
  }
  auto recorder = makeSnapshotRecorder(options.snapshotDir, charset, snapshotTitle(options));
  if (!recorder) return optionError(recorder.error().message());
  std::unique_ptr<SnapshotRecorder>& snapshots = *recorder;
  settings.snapshots = snapshots.get();
  TraceSink trace;
  if (OsStatus opened = openTrace(trace, options); !opened) {
    return optionError(opened.error().message());
  }
  sayFindings(messages, findings);
  // At a console, what the run has to say waits until the terminal is given back.
  if (::isatty(STDERR_FILENO) != 0) messages.holdStandardError();
  // A hang-up signal after the run has ended (a board may send one as soon as the door's
  // connection ends) is dropped: the run exits as it ended.
  ignoreHangUpsBeyondTheRun();
  {
    TerminalHost host(hostValues(options), std::move(settings));
    std::optional<TracingHost> traced;
    if (options.trace) traced.emplace(host, trace, true);
    RunWatch watched(traced ? static_cast<HostServices&>(*traced) : host, messages);
    runHosted(watched, options.pluginArguments);
  }  // the terminal is restored before a lost snapshot is reported
  messages.releaseStandardError();
  return reportLostSnapshots(snapshots.get());
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the signal pipe or a trace file on a closed descriptor 0, 1
  // or 2 would be read as the keyboard or written with the screen.
  const bool outputClosed = !isOpenDescriptor(STDOUT_FILENO);
  if (!holdStandardDescriptors()) return 1;
  // A file that would grow past the size limit is a write that fails (the activity file is
  // left as it was, a trace stops), not the end of the run.
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> words(argv, argv + argc);
  auto parsed = parseHostOptions(words);
  if (auto* error = std::get_if<ParseError>(&parsed)) return optionError(error->message);
  HostOptions& options = std::get<HostOptions>(parsed);
  if (options.action == HostOptions::Action::help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (options.action == HostOptions::Action::version) {
    std::puts("vantrel 3.00");
    return 0;
  }
  std::optional<std::filesystem::path> sample;
  if (options.systemDir.empty()) {
    auto bundled = bundledSample();
    if (auto* missing = std::get_if<std::string>(&bundled)) {
      writeMessage("vantrel", *missing);
      return 2;
    }
    const BundledSample& found = std::get<BundledSample>(bundled);
    sample = found.sample;
    options.systemDir = found.systemDir;
    if (!options.configDir) options.configDir = found.sample;
    if (!options.screenDir) options.screenDir = found.sample;
  }
  if (options.door32) {
    auto node = readDoor32Node(*options.door32);
    if (auto* error = std::get_if<ParseError>(&node)) return optionError(error->message);
    if (!options.nodeGiven) options.node = std::get<std::int16_t>(node);
  }
  std::optional<DropFile> drop;
  if (options.dropFile) {
    auto read = readDropFile(*options.dropFile);
    if (auto* error = std::get_if<ParseError>(&read)) return optionError(error->message);
    drop = std::get<DropFile>(std::move(read));
    if (!options.nodeGiven) options.node = drop->node;
  }
  OperatorMessages messages(options.hostLog, options.node);
  messages.checkHostLog();
  // A file the plug-in could not write is told as every other message of the run: held
  // while the caller's terminal is in use, and in the host log. `messages` outlives the run.
  reportFileTroubleTo([&messages](const std::string& text) { messages.say(text); });
  const std::vector<std::string> findings = startFindings(options, sample);
  if (options.keys) return runScripted(options, messages, findings);
  try {
    return runAtTerminal(options, drop, outputClosed, messages, findings);
  } catch (const std::exception& failure) {
    // The host is gone by now, and with it the terminal is as it was found.
    writeMessage("vantrel", failure.what());
    return 1;
  }
}
