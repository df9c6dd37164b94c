#include "host/trace/tracing_host.h"

#include <gtest/gtest.h>

#include "tests/loud_test_host.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

// A host whose every wait looks at the trace file, as someone watching a run in progress
// would, and notes what it holds.
class WatchingHost final : public test::LoudTestHost {
 public:
  explicit WatchingHost(std::filesystem::path trace) : trace_(std::move(trace)) {}

  void printText(std::string_view) override {}
  std::uint8_t pollKey() override { return watch(0); }
  std::uint8_t waitKey() override { return watch(13); }
  void delayMs(std::uint32_t) override { watch(0); }

  std::vector<std::string> seen;  // the trace file at each wait

 private:
  std::uint8_t watch(std::uint8_t key) {
    seen.push_back(test::readFile(trace_));
    return key;
  }

  std::filesystem::path trace_;
};

TEST(TracingHostTest, AtAHostThatWaitsTheFileHoldsEveryLineBeforeEachWait) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "trace";
  TraceSink trace;
  ASSERT_TRUE(trace.openFile(path));
  WatchingHost watching(path);
  TracingHost host(watching, trace, true);

  host.printText("a");
  host.pollKey();
  host.printText("b");
  host.waitKey();
  host.delayMs(10);
  EXPECT_EQ(watching.seen, (std::vector<std::string>{
                               "printText \"a\"\n",
                               "printText \"a\"\npollKey 0\nprintText \"b\"\n",
                               "printText \"a\"\npollKey 0\nprintText \"b\"\nwaitKey 13\n",
                           }));
}

}  // namespace
}  // namespace vantrel
