// The system a run shows when --system-dir is not given: the sample bundled with the
// program.
//  - The installed program's sample is PREFIX/share/vantrel/sample for PREFIX/bin/vantrel
//    (found from where the program is, wherever the prefix is and by whatever link the
//    program was started). The installation is never written to: the run's system
//    directory, where its activity file USERDOES.<node> goes, is the user's own,
//    $XDG_STATE_HOME/vantrel/sample (default ~/.local/state/vantrel/sample), and the call
//    log there is a symbolic link to the sample's. An installed program never looks at the
//    tree it was built from: without its sample, it has none.
//  - The program of a build tree shows the sample of its source tree, and writes its
//    activity file there.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace vantrel {

struct BundledSample {
  std::filesystem::path sample;     // VANTREL.INI, the screens and BINLOG.PB
  std::filesystem::path systemDir;  // the run's system directory
};

// The bundled sample, or the message why the run has none.
std::variant<BundledSample, std::string> bundledSample();

}  // namespace vantrel
