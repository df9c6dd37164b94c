/*
 * Writes a file through a path with a DOS separator, then reads it back through the native path,
 * for targets absent, empty, shorter or longer.
 */
#include "host/plugin_files.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

TEST(PluginFilesTest, AWrittenFileHoldsExactlyItsContentWhateverWasThere) {
  testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "USERDOES.1";
  // Names the same file as `path`, so the read below also proves the backslash was resolved.
  const std::string dosPath = dir.path().string() + "\\USERDOES.1";
  const struct {
    const char* before;  // nullptr: no file
    const char* content;
  } cases[] = {
      {nullptr, "Using Vantrel V3.00 by Orlesk"},
      {"", "Using Vantrel V3.00 by Orlesk"},
      {"Using another door\r\nwith a much longer second line than ours", "Using Vantrel"},
      {"x", "Using Vantrel V3.00 by Orlesk\r\nreading"},
      {"Using Vantrel", ""},
  };
  for (const auto& c : cases) {
    // Without this, a null `before` would find the previous case's file.
    std::filesystem::remove(path);
    if (c.before != nullptr) testing::writeFile(path, c.before);
    EXPECT_TRUE(writeWholeFile(dosPath, c.content));
    EXPECT_EQ(testing::readFile(path), c.content) << (c.before ? c.before : "no file");
  }
}

}  // namespace
}  // namespace vantrel
