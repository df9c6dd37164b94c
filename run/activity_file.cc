#include "run/activity_file.h"

#include <string>

#include "host/plugin_files.h"

namespace vantrel {

void writeActivityFile(const HostValues& values, std::string_view activityText,
                       std::string_view detail) {
  // systemPath ends in a backslash, so the name stands after two; the file layer takes
  // them as one separator.
  const std::string path = values.systemPath + "\\USERDOES." + std::to_string(values.nodeNumber);
  std::string content(activityText);
  if (!detail.empty()) {
    content += "\r\n";
    content += detail;
  }
  writeWholeFile(path, content);
}

}  // namespace vantrel
