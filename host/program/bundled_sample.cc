#include "host/program/bundled_sample.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#ifndef VANTREL_SAMPLE_DIR
#define VANTREL_SAMPLE_DIR "sample"
#endif
#ifndef VANTREL_INSTALLED_SAMPLE
#define VANTREL_INSTALLED_SAMPLE "../share/vantrel/sample"
#endif
#ifndef VANTREL_BUILT_PROGRAM
#define VANTREL_BUILT_PROGRAM ""
#endif

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Whether the running program is the build tree's own, not a copy installed elsewhere.
bool runFromBuildTree(const fs::path& program) {
  std::error_code error;
  const fs::path built = VANTREL_BUILT_PROGRAM;
  return !built.empty() && fs::equivalent(program, built, error) && !error;
}

// Makes `dir` the system directory of a run on `sample`: its BINLOG.PB a link to the
// sample's, replaced whole (a new link renamed over it), so that runs at the same time
// never see it missing. The message when it cannot be made.
std::optional<std::string> prepareStateDirectory(const fs::path& dir, const fs::path& sample) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) {
    return "cannot make '" + dir.string() + "' for the sample's activity file: " + error.message() +
           " (give --system-dir DIR)";
  }
  const fs::path log = dir / "BINLOG.PB";
  const fs::path target = sample / "BINLOG.PB";
  if (fs::read_symlink(log, error) == target && !error) return std::nullopt;
  const fs::path fresh = dir / (".BINLOG.PB.new-" + std::to_string(::getpid()));
  fs::remove(fresh, error);
  fs::create_symlink(target, fresh, error);
  if (!error) fs::rename(fresh, log, error);
  if (error) {
    fs::remove(fresh, error);
    return "cannot link the sample's call log into '" + dir.string() + "' (give --system-dir DIR)";
  }
  return std::nullopt;
}

// Where a user's sample run keeps its files: $XDG_STATE_HOME/vantrel/sample when that is an
// absolute path, else HOME/.local/state/vantrel/sample (HOME from the environment, else the
// user's entry in the password database); empty when there is no home.
fs::path sampleStateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return fs::path(state) / "vantrel" / "sample";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return fs::path(home) / ".local" / "state" / "vantrel" / "sample";
}

}  // namespace

std::variant<BundledSample, std::string> bundledSample() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    return "cannot tell where the program is, so not where its sample is (give --system-dir DIR)";
  if (runFromBuildTree(program)) return BundledSample{VANTREL_SAMPLE_DIR, VANTREL_SAMPLE_DIR};
  const fs::path sample = (program.parent_path() / VANTREL_INSTALLED_SAMPLE).lexically_normal();
  if (!fs::is_directory(sample, error)) {
    return "the bundled sample is missing: '" + sample.string() +
           "' is not there (give --system-dir DIR)";
  }
  const fs::path state = sampleStateDirectory();
  if (state.empty()) {
    return "no home directory for the sample's activity file (give --system-dir DIR)";
  }
  if (auto failed = prepareStateDirectory(state, sample)) return *failed;
  return BundledSample{sample, state};
}

}  // namespace vantrel
