/*
 * Gathers the operator's messages before a run by looking at the parsed options and the system
 * directory, and changes neither. Each helper returns one message or nothing, and startFindings
 * fixes their order: sample, misplaced option, then directory or call log.
 */
#include "host/program/start_checks.h"

#include <system_error>

#include "host/dos_path.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> systemDirectoryFinding(const fs::path& dir) {
  std::error_code error;
  // Opening the directory tests in one step that it exists, is a directory and may be read; with
  // the error code a failure is reported here, not thrown.
  fs::directory_iterator entries(dir, error);
  if (!error) return std::nullopt;
  if (error == std::errc::no_such_file_or_directory) {
    return "the system directory '" + dir.string() + "' does not exist";
  }
  return "the system directory '" + dir.string() + "' cannot be read: " + error.message();
}

std::optional<std::string> callLogFinding(const fs::path& dir) {
  std::optional<fs::path> log = findEntryIgnoringCase(dir, "BINLOG.PB");
  if (!log) {
    return "no calls recorded yet: '" + (dir / "BINLOG.PB").string() +
           "' does not exist (binlog logout makes it)";
  }
  std::error_code error;
  // Only a regular file known to hold 0 bytes counts as empty; an entry of another kind, or one
  // whose size cannot be had, gives no finding.
  if (fs::is_regular_file(*log, error) && fs::file_size(*log, error) == 0 && !error) {
    return "no calls recorded yet: '" + log->string() + "' is empty";
  }
  return std::nullopt;
}

std::optional<std::string> misplacedOptionFinding(const HostOptions& options) {
  const std::vector<std::string>& words = options.pluginArguments;
  if (options.argumentsMarked || words.size() < 3) return std::nullopt;
  // Starts after words[1], the plug-in's first argument. With { "vantrel", "15", "--system-dir",
  // "X" } the word at 2 is reported; the loop stops at the first such word.
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (isHostOption(words[i])) {
      return "'" + words[i] + "' after the plug-in's first argument '" + words[1] +
             "' is passed to the plug-in, not taken as an option: host options go before the "
             "first argument";
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> startFindings(const HostOptions& options,
                                       const std::optional<fs::path>& sample) {
  std::vector<std::string> findings;
  if (sample) {
    std::string note =
        "no --system-dir given: showing the bundled sample in '" + sample->string() + "'";
    if (options.systemDir != *sample) {
      note += ", its activity file in '" + options.systemDir.string() + "'";
    }
    findings.push_back(note);
  }
  if (auto finding = misplacedOptionFinding(options)) findings.push_back(*finding);
  if (auto finding = systemDirectoryFinding(options.systemDir)) {
    // The log is looked for only in a directory that could be opened; otherwise one cause would
    // give two messages.
    findings.push_back(*finding);
  } else if (auto log = callLogFinding(options.systemDir)) {
    findings.push_back(*log);
  }
  return findings;
}

}  // namespace vantrel
