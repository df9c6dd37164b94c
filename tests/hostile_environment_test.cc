// A run in a hostile environment: started with standard descriptors closed, sent signals
// at bad moments, stopped and continued, left behind by the shell that started it. Each
// run ends as it should, with an honest exit status, and leaves the caller's terminal as
// it found it.
#include <gtest/gtest.h>

#include "tests/reliability_fixture.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a run that ends "at once" takes milliseconds.
constexpr auto kPromptly = 10s;

class HostileEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.writeIni(iniText({{"delay", "50"}}));
    std::vector<CallerRecord> records;
    for (int i = 0; i < 30; ++i) records.push_back(numberedCaller(i));
    board_.writeLog(records);
  }
  std::vector<std::string> arguments() const { return {"--system-dir", board_.dir().string()}; }

  TestSystem board_;
};

TEST_F(HostileEnvironmentTest, ClosedStandardDescriptorsAreHeldByDevNull) {
  struct Case {
    const char* what;
    std::vector<int> closed;
    bool traced;  // with --trace, whose file would be the next descriptor opened
  };
  const std::vector<Case> cases = {
      {"standard input closed", {0}, false}, {"standard input closed, traced", {0}, true},
      {"standard output closed", {1}, true}, {"standard error closed", {2}, true},
      {"all three closed", {0, 1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir outputs;
    const fs::path tracePath = outputs.path() / "trace";
    const fs::path shownPath = outputs.path() / "shown";
    std::vector<std::string> words = arguments();
    if (c.traced) words.insert(words.end(), {"--trace", tracePath.string()});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, shownPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, shownPath.c_str(), O_WRONLY | O_CREAT, 0644);
    for (int fd : c.closed) posix_spawn_file_actions_addclose(&actions, fd);
    Connection vantrel(words, actions);
    ASSERT_TRUE(vantrel.started());
    // Its input ends at once (it is /dev/null, or held by it): the run is a hang-up at the
    // first wait. A signal pipe on descriptor 0 would be polled as the keyboard for ever.
    std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly);
    ASSERT_TRUE(end.has_value()) << "the run did not end";
    EXPECT_EQ(end->status, 0);
    if (!c.traced) continue;
    const std::string trace = readFile(tracePath);
    EXPECT_NE(trace.find("printText \"More\""), std::string::npos);
    EXPECT_EQ(trace.find('\x1b'), std::string::npos) << "the screen went into the trace";
  }
}

}  // namespace
}  // namespace vantrel::test
