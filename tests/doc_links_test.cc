// The README and the pages under docs/ link to one another by relative paths: every such
// link names a file that is there (in the source tree, and so in the installed copy).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(DocLinksTest, EveryRelativeLinkNamesAFileThatIsThere) {
  const fs::path root = VANTREL_SOURCE_DIR;
  std::vector<fs::path> pages = {root / "README.md"};
  for (const auto& entry : fs::recursive_directory_iterator(root / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  const std::regex link("\\]\\(([^)\\s]+)\\)");
  int links = 0;
  for (const fs::path& page : pages) {
    const std::string text = test::readFile(page);
    for (auto found = std::sregex_iterator(text.begin(), text.end(), link);
         found != std::sregex_iterator(); ++found) {
      std::string target = (*found)[1].str();
      if (target.starts_with("#") || target.find("://") != std::string::npos) continue;
      target = target.substr(0, target.find('#'));
      ++links;
      EXPECT_TRUE(fs::exists(page.parent_path() / target))
          << fs::relative(page, root) << " links to " << target << ", which is not there";
    }
  }
  EXPECT_GT(links, 20);
}

}  // namespace
}  // namespace vantrel
