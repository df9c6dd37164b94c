// The hosts' INI reader and the settings reader over arbitrary INI text. A fixture host
// answers readIniValue from the fuzzer's text, and any other host operation fails: the
// settings reader only reads, and answers the settings or the first missing mandatory key.
//
// Beside not crashing, the reader keeps what its syntax promises: a value holds no line
// end and no zero byte, a key matches whatever its case, the first of two equal keys wins,
// a byte-order mark in front and CR LF line ends change nothing.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "config/list_config.h"
#include "fuzz/fuzz_support.h"
#include "host/files/ini_file.h"
#include "host/host_services.h"
#include "tests/loud_host.h"

namespace {

using namespace vantrel;

// Keys of VANTREL.INI and a few others, asked of the reader beside the loader's own.
constexpr std::string_view kProbeKeys[] = {"bbsname", "entries", "show[-]", "farbe1",
                                           "delay",   "a",       "",        "moretext"};

class IniHost final : public test::LoudHost {
 public:
  explicit IniHost(std::string_view text)
      : LoudHost(HostValues{"", 1, "C:\\CFG", ""}), text_(text) {}

  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override {
    FUZZ_CHECK(path == "C:\\CFG\\VANTREL");
    FUZZ_CHECK(room > 1);
    std::optional<std::string> value = findIniValue(text_, key);
    if (value && value->size() > room - 1) value->resize(room - 1);
    lastKeyFound_ = value.has_value();
    return value;
  }

  bool lastKeyFound() const { return lastKeyFound_; }

 protected:
  void unexpected(const std::string& call) override {
    const std::string what = "the settings reader only reads, not " + call;
    fuzz::fail(what.c_str(), __FILE__, __LINE__);
  }

 private:
  std::string_view text_;
  bool lastKeyFound_ = true;
};

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string withCrLf(std::string_view text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

void checkReader(std::string_view text, std::string_view key) {
  const std::optional<std::string> value = findIniValue(text, key);
  if (value) {
    FUZZ_CHECK(value->find('\n') == std::string::npos);
    FUZZ_CHECK(value->find('\0') == std::string::npos);
  }
  FUZZ_CHECK(findIniValue(text, upperCase(key)) == value);
  if (value && !key.empty()) {
    const std::string repeated = std::string(text) + "\n" + std::string(key) + " = other";
    FUZZ_CHECK(findIniValue(repeated, key) == value);
  }
  if (!text.starts_with("\xEF\xBB\xBF")) {
    FUZZ_CHECK(findIniValue("\xEF\xBB\xBF" + std::string(text), key) == value);
  }
  if (text.find('\r') == std::string_view::npos)
    FUZZ_CHECK(findIniValue(withCrLf(text), key) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view key : kProbeKeys) checkReader(text, key);

  IniHost host(text);
  const std::variant<ListConfig, MissingKey> read = readListConfig(host);
  if (auto* config = std::get_if<ListConfig>(&read)) {
    FUZZ_CHECK(config->bbsname.size() <= 29 && config->ansiname.size() <= 9);
    FUZZ_CHECK(config->entertext.size() <= 39 && config->moretext.size() <= 39);
  } else {
    // The reader stops right after the mandatory key it names was missed.
    FUZZ_CHECK(!host.lastKeyFound());
    FUZZ_CHECK(!std::get<MissingKey>(read).errorName.empty());
  }
  return 0;
}
