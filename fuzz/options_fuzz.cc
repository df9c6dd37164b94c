// Option resolution over arbitrary argument vectors: the host's own options
// (parseHostOptions) and the plug-in's command line (resolveOptions), which takes whatever
// the host passed on.
//
// Input: the INI value `entries` (2 bytes), then the words of the command line, separated
// by zero bytes, the program's name first.
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/program/command_line.h"
#include "run/scan_options.h"

namespace {

using namespace vantrel;

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    std::size_t end = text.find('\0');
    words.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return words;
}

bool sameOptions(const ScanOptions& a, const ScanOptions& b) {
  return a.count == b.count && a.useAlias == b.useAlias && a.nodeFilter == b.nodeFilter;
}

void checkPluginOptions(std::int16_t entries, const std::vector<std::string>& arguments) {
  const ScanOptions options = resolveOptions(entries, arguments);
  // Later arguments win, so saying everything twice changes nothing.
  std::vector<std::string> twice = arguments;
  if (!arguments.empty()) twice.insert(twice.end(), arguments.begin() + 1, arguments.end());
  FUZZ_CHECK(sameOptions(resolveOptions(entries, twice), options));
  // Words that start with neither a digit nor '/' are ignored wherever they stand.
  std::vector<std::string> noisy = {arguments.empty() ? "" : arguments[0], "", "-5", "h", "N=3"};
  if (!arguments.empty()) noisy.insert(noisy.end(), arguments.begin() + 1, arguments.end());
  noisy.push_back("x/N=7");
  FUZZ_CHECK(sameOptions(resolveOptions(entries, noisy), options));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::int16_t entries = in.i16();
  const std::vector<std::string> words = splitWords(in.rest());

  checkPluginOptions(entries, words);

  auto parsed = parseHostOptions(words);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    // One line that a terminal shows as it stands, whatever bytes the words held.
    FUZZ_CHECK(!error->message.empty());
    for (unsigned char c : error->message) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    return 0;
  }
  const HostOptions& options = std::get<HostOptions>(parsed);
  // The plug-in's command line is the program's name and a tail of the host's words.
  const std::vector<std::string>& plugin = options.pluginArguments;
  FUZZ_CHECK(!plugin.empty() && plugin.size() <= std::max<std::size_t>(words.size(), 1));
  if (!words.empty()) FUZZ_CHECK(plugin[0] == words[0]);
  for (std::size_t i = 1; i < plugin.size(); ++i) {
    FUZZ_CHECK(plugin[i] == words[words.size() - plugin.size() + i]);
  }
  checkPluginOptions(entries, plugin);
  return 0;
}
