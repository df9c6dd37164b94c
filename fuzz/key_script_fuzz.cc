// The key-script parser over arbitrary scripts. A script it takes, written back in its
// plainest form (every key as \xHH, every wait as {N}), parses to the same steps; a script
// it refuses gets a one-line message that says where, fit for any terminal.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/scripted/key_script.h"

namespace {

using namespace vantrel;

std::string plainScript(const std::vector<KeyStep>& steps) {
  std::string script;
  for (const KeyStep& step : steps) {
    char text[32];
    if (step.kind == KeyStep::Kind::key) {
      std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(step.value));
    } else {
      std::snprintf(text, sizeof text, "{%llu}", static_cast<unsigned long long>(step.value));
    }
    script += text;
  }
  return script;
}

bool sameSteps(const std::vector<KeyStep>& a, const std::vector<KeyStep>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  auto parsed = parseKeyScript(script);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    FUZZ_CHECK(error->message.starts_with("key script, byte "));
    // One line that a terminal shows as it stands: no control byte of the script echoed.
    for (unsigned char c : error->message) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    return 0;
  }
  const auto& steps = std::get<std::vector<KeyStep>>(parsed);
  FUZZ_CHECK(steps.size() <= script.size());
  for (const KeyStep& step : steps) {
    if (step.kind == KeyStep::Kind::key) FUZZ_CHECK(step.value <= 0xFF);
    if (step.kind == KeyStep::Kind::wait)
      FUZZ_CHECK(step.value >= 1 && step.value <= kMaxScriptWait);
  }
  auto again = parseKeyScript(plainScript(steps));
  FUZZ_CHECK(std::holds_alternative<std::vector<KeyStep>>(again));
  FUZZ_CHECK(sameSteps(std::get<std::vector<KeyStep>>(again), steps));
  return 0;
}
