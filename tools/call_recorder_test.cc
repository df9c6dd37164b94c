/*
 * Runs the login and logout events against real files in a temporary directory, then checks the
 * log, the state file and the notes they leave. Tests call recordLogin and recordLogout in the
 * order a node would, mostly through notes(), which turns a failed event into a test failure, and
 * read the log back with names(), log() or logBytes(). Runs that died are imitated by
 * leaveHalfEnded and appendRecordOf, which write the files directly, not through the recorder. The
 * order of those two decides which death is imitated, since the state stores the log's size at the
 * moment it is written.
 */
#include "tools/call_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/test_system.h"
#include "tools/record_text.h"

namespace vantrel {
namespace {

// The name serves as the alias too, so two calls with the same name, node and login give identical
// records once they end at the same time; the half-ended test depends on that.
BegunCall call(std::string name, std::int16_t node, LocalTime login) {
  return BegunCall{node, login, name, name, 38400, false};
}

// Both times are on one day, 25 minutes apart; kLogout also serves as the login time of the next
// caller on the node.
constexpr LocalTime kLogin{2026, 12, 23, 18, 40};
constexpr LocalTime kLogout{2026, 12, 23, 19, 5};

class CallRecorderTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return temp_.path(); }
  std::filesystem::path state(std::int16_t node = 3) const { return dir() / nodeStateName(node); }

  // Checks on each read that the log is a whole number of records; a missing log reads as no
  // records. The check is an EXPECT because gtest's fatal ASSERT works only in functions returning
  // void.
  std::vector<CallerRecord> log() const {
    std::string bytes = logBytes();
    EXPECT_EQ(bytes.size() % kCallerRecordSize, 0u);
    return decodeLog(bytes);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const CallerRecord& record : log()) all.push_back(record.name);
    return all;
  }

  // Fails the test when the event failed, so a caller may drop the returned notes and still know
  // that the event succeeded. An event expected to fail must not be passed through here.
  static std::vector<std::string> notes(const EventResult& result) {
    if (!result) {
      ADD_FAILURE() << result.error().message();
      return {};
    }
    return result->notes;
  }

  // The state of a call on node 3 half way through its ending, as a run that died left it.
  void leaveHalfEnded(const std::string& name) {
    // The size is the log's at this moment: a record appended earlier lies below it, one appended
    // afterwards lies past it and can be taken for this ending's own.
    NodeState ending{call(name, 3, kLogin), EndingCall{kLogout, logBytes().size()}};
    test::writeFile(state(), formatNodeState(ending));
  }

  void appendRecordOf(const std::string& name) {
    // Uses the same node and times as leaveHalfEnded, so for the same name this is the very record
    // that finishing the call would append.
    RecordBytes bytes = encodeCallerRecord(callRecord(call(name, 3, kLogin), kLogout));
    test::writeFile(
        dir() / "BINLOG.PB",
        logBytes() + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // A missing log counts as empty, so the first appendRecordOf can start one and leaveHalfEnded
  // can store a size of 0.
  std::string logBytes() const {
    return std::filesystem::exists(dir() / "BINLOG.PB") ? test::readFile(dir() / "BINLOG.PB") : "";
  }

 private:
  test::TempDir temp_;
};

TEST_F(CallRecorderTest, ALoginAndItsLogoutMakeOneRecord) {
  EXPECT_EQ(notes(recordLogin(dir(), call("Kari", 3, kLogin))), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(state()));
  EXPECT_FALSE(std::filesystem::exists(dir() / "BINLOG.PB"));  // nothing until the logout
  EXPECT_EQ(notes(recordLogout(dir(), 3, kLogout)), std::vector<std::string>{});
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].logoutMinute, 5);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir())) {
    left.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no set order, so they are sorted before the
  // comparison.
  std::sort(left.begin(), left.end());
  // The state is gone and no temporary file is left; the lock stays, as it is never removed.
  EXPECT_EQ(left, (std::vector<std::string>{"BINCALL.3.lock", "BINLOG.PB"}));
}

TEST_F(CallRecorderTest, ALoginOverACallNeverEndedEndsItAtTheNewLogin) {
  notes(recordLogin(dir(), call("Kari", 3, kLogin)));
  notes(recordLogin(dir(), call("Other node", 4, kLogin)));
  // Wolf logs in on node 3 at 19:05 with Kari's call still open there, so 19:05 becomes Kari's
  // logout. The call on node 4 must neither be ended nor mentioned.
  std::vector<std::string> said = notes(recordLogin(dir(), call("Wolf", 3, kLogout)));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0],
            "node 3: the call of \"Kari\" begun 2026-12-23 18:40 was never ended; it is recorded "
            "as ended at this login, 2026-12-23 19:05");
  ASSERT_EQ(names(), std::vector<std::string>{"Kari"});
  EXPECT_EQ(log()[0].logoutHour, 19);
  notes(recordLogout(dir(), 3, {2026, 12, 23, 19, 30}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Kari", "Wolf"}));
}

TEST_F(CallRecorderTest, ALogoutWithNoCallBegunRecordsNothingAndSaysSo) {
  EXPECT_EQ(notes(recordLogout(dir(), 3, kLogout)),
            std::vector<std::string>{"node 3: no call begun; nothing recorded"});
  notes(recordLogin(dir(), call("Kari", 3, kLogin)));
  notes(recordLogout(dir(), 3, kLogout));
  EXPECT_EQ(notes(recordLogout(dir(), 3, kLogout)),  // the same logout twice
            std::vector<std::string>{"node 3: no call begun; nothing recorded"});
  EXPECT_EQ(names(), std::vector<std::string>{"Kari"});
}

TEST_F(CallRecorderTest, ACallLeftHalfEndedIsRecordedExactlyOnce) {
  // Died after noting the ending, before the append: the next event appends it.
  appendRecordOf("Earlier");
  // The log holds one record here, so the stored size is one record and nothing lies past it: the
  // next event has to append Kari's.
  leaveHalfEnded("Kari");
  std::vector<std::string> said = notes(recordLogout(dir(), 3, kLogout));
  EXPECT_EQ(said.front(),
            "node 3: finished recording the call of \"Kari\" begun 2026-12-23 18:40, which an "
            "earlier event left half done");
  EXPECT_EQ(names(), (std::vector<std::string>{"Earlier", "Kari"}));
  // Died after the append, before the state was removed: the record is not made twice, even
  // with other nodes' records after it.
  leaveHalfEnded("Wolf");
  // Appended after the state was written, so Wolf's record lies past the stored size and is found
  // there, although another record follows it.
  appendRecordOf("Wolf");
  appendRecordOf("Someone else");
  notes(recordLogin(dir(), call("Next", 3, kLogout)));
  EXPECT_EQ(names(), (std::vector<std::string>{"Earlier", "Kari", "Wolf", "Someone else"}));
  // The same record from before the ending began is another call's.
  std::filesystem::remove(state());
  // The stored size now covers four records, Kari's identical one among them. It lies below that
  // size and does not count, so a fifth is appended.
  leaveHalfEnded("Kari");
  notes(recordLogout(dir(), 3, kLogout));
  EXPECT_EQ(names(), (std::vector<std::string>{"Earlier", "Kari", "Wolf", "Someone else", "Kari"}));
}

TEST_F(CallRecorderTest, ARecordAfterAPartialOneStandsWhereReadersLook) {
  appendRecordOf("Earlier");
  // Leaves the log four bytes past a record boundary. Appended right there, the next record would
  // be read four bytes out of step.
  test::writeFile(dir() / "BINLOG.PB", test::readFile(dir() / "BINLOG.PB") + "torn");
  notes(recordLogin(dir(), call("Kari", 3, kLogin)));
  notes(recordLogout(dir(), 3, kLogout));
  std::string bytes = test::readFile(dir() / "BINLOG.PB");
  // Three slots: the earlier record, the partial one filled up to full size, and Kari's, which
  // starts at twice the record size.
  ASSERT_EQ(bytes.size(), 3 * kCallerRecordSize);
  // The partial record is kept, filled with zeros.
  EXPECT_EQ(bytes.substr(kCallerRecordSize, 4), "torn");
  EXPECT_EQ(bytes.substr(kCallerRecordSize + 4, kCallerRecordSize - 4),
            std::string(kCallerRecordSize - 4, '\0'));
  EXPECT_EQ(names().back(), "Kari");
}

TEST_F(CallRecorderTest, RecordsAppendedAsTextFollowAPartialOneAsAnEventsRecordDoes) {
  const std::filesystem::path log = dir() / "BINLOG.PB";
  ASSERT_TRUE(appendToLog(log, "").ok());
  EXPECT_EQ(logBytes(), "") << "nothing to append makes an empty log";
  appendRecordOf("Earlier");
  test::writeFile(log, logBytes() + "torn");
  // Both records go into one string and one call; the filling must come once, before the first,
  // and not between them.
  std::string two;
  for (const char* name : {"Kari", "Wolf"}) {
    RecordBytes record = encodeCallerRecord(callRecord(call(name, 3, kLogin), kLogout));
    two.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  ASSERT_TRUE(appendToLog(log, two).ok());
  const std::string bytes = logBytes();
  ASSERT_EQ(bytes.size(), 4 * kCallerRecordSize);
  EXPECT_EQ(bytes.substr(kCallerRecordSize, 4), "torn");
  EXPECT_EQ(bytes.substr(kCallerRecordSize + 4, kCallerRecordSize - 4),
            std::string(kCallerRecordSize - 4, '\0'));
  // The filled-up partial record still decodes as a record, with an empty name, so it takes a
  // place in the list.
  EXPECT_EQ(names(), (std::vector<std::string>{"Earlier", "", "Kari", "Wolf"}));
}

TEST_F(CallRecorderTest, TheLogIsTheOneTheDoorFindsWhateverItsCase) {
  test::writeFile(dir() / "binlog.pb", "");
  notes(recordLogin(dir(), call("Kari", 3, kLogin)));
  notes(recordLogout(dir(), 3, kLogout));
  // Holds on a case-sensitive file system, where the two names are different files; a second log
  // there would split the records.
  EXPECT_FALSE(std::filesystem::exists(dir() / "BINLOG.PB"));
  EXPECT_EQ(std::filesystem::file_size(dir() / "binlog.pb"), kCallerRecordSize);
}

TEST_F(CallRecorderTest, AStateThatCannotBeReadIsMovedAsideNotFollowed) {
  test::writeFile(dir() / "target", "keep me");
  std::filesystem::create_symlink(dir() / "target", state());
  std::vector<std::string> said = notes(recordLogin(dir(), call("Kari", 3, kLogin)));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0],
            "node 3: the state file cannot be read (a symbolic link); it was moved to "
            "BINCALL.3.broken");
  // The link itself was moved; writing the new state through it would have changed this file.
  EXPECT_EQ(test::readFile(dir() / "target"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(state()));
  // Replaces Kari's begun call with text that is no known line, so the logout finds no call to
  // end.
  test::writeFile(state(), "garbage");
  EXPECT_EQ(notes(recordLogout(dir(), 3, kLogout)).back(),
            "node 3: no call begun; nothing recorded");
  // This name held the moved link until now: a later broken state takes the place of the earlier
  // one.
  EXPECT_EQ(test::readFile(dir() / "BINCALL.3.broken"), "garbage");
  EXPECT_FALSE(std::filesystem::exists(dir() / "BINLOG.PB"));
}

TEST_F(CallRecorderTest, ASystemDirectoryThatCannotBeWrittenIsAnError) {
  // Used instead of notes(), which would fail the test on the very errors expected here.
  auto message = [](const EventResult& result) {
    return result ? std::string("no error") : result.error().message();
  };
  const std::filesystem::path missing = dir() / "missing";
  EXPECT_EQ(message(recordLogin(missing, call("Kari", 3, kLogin))),
            "cannot record the login on node 3: cannot open '" + missing.string() +
                "/BINCALL.3.lock': No such file or directory (the system directory '" +
                missing.string() + "' must exist and be writable)");
  // Must come before the permissions change, as the skip leaves the test at once.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes a read-only directory anyway";
  // Begun while the directory can still be written, so that there is a call the failed logout
  // could lose.
  notes(recordLogin(dir(), call("Kari", 3, kLogin)));
  std::filesystem::permissions(dir(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_NE(message(recordLogout(dir(), 3, kLogout)).find("cannot record the logout on node 3"),
            std::string::npos);
  EXPECT_NE(message(recordLogin(dir(), call("Wolf", 5, kLogin))).find("must exist and be writable"),
            std::string::npos);
  // Given back before the test ends, since files cannot be removed from a directory without write
  // permission. The checks between are EXPECTs, so a failing one does not skip this.
  std::filesystem::permissions(dir(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(std::filesystem::exists(state()));  // the call is still begun, nothing lost
}

}  // namespace
}  // namespace vantrel
