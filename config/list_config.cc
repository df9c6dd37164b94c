/*
 * Fills a ListConfig from the INI file by walking one table that gives, for each key, its buffer
 * room, its target field and what its absence means. readListConfig asks the host for the keys in
 * table order; store writes a value that was found, and applyMissing handles one that was not. The
 * walk ends at the first missing mandatory key, so the result is either complete settings or one
 * key's name. Table order matters twice: it picks the key that is reported, and a copied field
 * must be read before the entry that copies it.
 */
#include "config/list_config.h"

#include <array>
#include <optional>
#include <variant>

#include "config/leading_number.h"

namespace vantrel {
namespace {

using TextField = std::string ListConfig::*;
using NumberField = std::int16_t ListConfig::*;

// What a missing key means: the settings cannot be had (error screen 001 names it), the field keeps
// the default it was built with, or it takes the value of another field read earlier.
struct Mandatory {
  // Kept apart from the key because the two can differ: "namesx" is reported as NAMEX.
  const char* errorName;
};
struct KeepDefault {};
// Valid on number entries only: applyMissing takes the entry's own field as a NumberField, and
// std::get throws if it is a text.
struct CopyOf {
  NumberField from;
};

struct KeyEntry {
  const char* key;
  // Passed to the host as the size of a buffer whose last place is not for text: room 3 leaves two
  // characters, so "270" arrives as "27".
  std::size_t room;
  std::variant<TextField, NumberField> field;
  std::variant<Mandatory, KeepDefault, CopyOf> whenMissing;
};

// The keys in the order they are read; the order decides which missing key is reported.
const std::array<KeyEntry, 43> kKeys = {{
    {"bbsname", 30, &ListConfig::bbsname, Mandatory{"BBSNAME"}},
    {"ansiname", 10, &ListConfig::ansiname, Mandatory{"ANSINAME"}},
    {"entertext", 40, &ListConfig::entertext, Mandatory{"ENTERTEXT"}},
    {"moretext", 40, &ListConfig::moretext, KeepDefault{}},
    {"userperscreen", 4, &ListConfig::userperscreen, KeepDefault{}},
    {"entries", 5, &ListConfig::entries, Mandatory{"ENTRIES"}},
    {"enterx", 3, &ListConfig::enterx, Mandatory{"ENTERX"}},
    {"entery", 3, &ListConfig::entery, Mandatory{"ENTERY"}},
    {"morex", 3, &ListConfig::morex, CopyOf{&ListConfig::enterx}},
    {"morey", 3, &ListConfig::morey, CopyOf{&ListConfig::entery}},
    {"delay", 4, &ListConfig::delay, KeepDefault{}},
    {"farbe1", 3, &ListConfig::farbe1, Mandatory{"FARBE1"}},
    {"farbe2", 3, &ListConfig::farbe2, Mandatory{"FARBE2"}},
    {"farbe3", 3, &ListConfig::farbe3, Mandatory{"FARBE3"}},
    {"farbe4", 3, &ListConfig::farbe4, Mandatory{"FARBE4"}},
    {"farbe5", 3, &ListConfig::farbe5, Mandatory{"FARBE5"}},
    {"farbe6", 3, &ListConfig::farbe6, Mandatory{"FARBE6"}},
    {"farbe7", 3, &ListConfig::farbe7, Mandatory{"FARBE7"}},
    {"farbe8", 3, &ListConfig::farbe8, Mandatory{"FARBE8"}},
    {"namesx", 3, &ListConfig::namesx, Mandatory{"NAMEX"}},
    {"namesy", 3, &ListConfig::namesy, Mandatory{"NAMEY"}},
    {"datex", 3, &ListConfig::datex, Mandatory{"DATEX"}},
    {"datey", 3, &ListConfig::datey, Mandatory{"DATEY"}},
    {"timeinx", 3, &ListConfig::timeinx, Mandatory{"TIMEINX"}},
    {"timeiny", 3, &ListConfig::timeiny, Mandatory{"TIMEINY"}},
    {"timeoutx", 3, &ListConfig::timeoutx, Mandatory{"TIMEOUTX"}},
    {"timeouty", 3, &ListConfig::timeouty, Mandatory{"TIMEOUTY"}},
    {"onlinex", 3, &ListConfig::onlinex, Mandatory{"ONLINEX"}},
    {"onliney", 3, &ListConfig::onliney, Mandatory{"ONLINEY"}},
    {"baudx", 3, &ListConfig::baudx, Mandatory{"BAUDX"}},
    {"baudy", 3, &ListConfig::baudy, Mandatory{"BAUDY"}},
    {"minusx", 4, &ListConfig::minusx, Mandatory{"MINUSX"}},
    {"minusy", 4, &ListConfig::minusy, Mandatory{"MINUSY"}},
    {"nodex", 4, &ListConfig::nodex, Mandatory{"NODEX"}},
    {"nodey", 4, &ListConfig::nodey, Mandatory{"NODEY"}},
    {"showname", 2, &ListConfig::showname, KeepDefault{}},
    {"showdate", 2, &ListConfig::showdate, KeepDefault{}},
    {"showtimein", 2, &ListConfig::showtimein, KeepDefault{}},
    {"showtimeout", 2, &ListConfig::showtimeout, KeepDefault{}},
    {"showonline", 2, &ListConfig::showonline, KeepDefault{}},
    {"showbaud", 2, &ListConfig::showbaud, KeepDefault{}},
    {"show[-]", 2, &ListConfig::showminus, KeepDefault{}},
    {"shownode", 2, &ListConfig::shownode, KeepDefault{}},
}};

void store(ListConfig& config, const std::variant<TextField, NumberField>& field,
           const std::string& value) {
  if (auto text = std::get_if<TextField>(&field)) {
    config.*(*text) = value;
  } else {
    // A value that is present but holds no number stores 0; the field's default survives only when
    // the key is missing.
    config.*std::get<NumberField>(field) = leadingNumber(value);
  }
}

// Applies what a missing key means to `config`; returns the key when it is mandatory.
std::optional<MissingKey> applyMissing(ListConfig& config, const KeyEntry& entry) {
  if (auto mandatory = std::get_if<Mandatory>(&entry.whenMissing)) {
    return MissingKey{mandatory->errorName};
  }
  if (auto copy = std::get_if<CopyOf>(&entry.whenMissing)) {
    // With enterx read as 30 and no morex in the file, morex becomes 30.
    config.*std::get<NumberField>(entry.field) = config.*(copy->from);
  }
  // KeepDefault also ends here with nothing written, so the field keeps its initial value.
  return std::nullopt;
}

}  // namespace

std::variant<ListConfig, MissingKey> readListConfig(HostServices& host) {
  ListConfig config;
  // Set before the loop, because a missing "moretext" leaves the field as it stands.
  config.moretext = "-=\xF0=- Press any key for more -=\xF0=-";
  // The separator is added here: C:\BBS\CFG gives C:\BBS\CFG\VANTREL, with no extension on the
  // name.
  const std::string iniPath = host.values().configDirectory + "\\VANTREL";
  for (const KeyEntry& entry : kKeys) {
    if (auto value = host.readIniValue(iniPath, entry.key, entry.room)) {
      store(config, entry.field, *value);
    } else if (std::optional<MissingKey> missing = applyMissing(config, entry)) {
      // The partly filled settings are dropped and later keys are not asked for.
      return *missing;
    }
  }
  return config;
}

}  // namespace vantrel
