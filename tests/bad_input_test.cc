// Hostile and broken input, a table of cases each: call logs, records, INI files, the
// plug-in's arguments, the host's options and key scripts. Each gets what the plug-in and
// its host promise for it, and never a crash, a hang or stray bytes on the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "callerlog/log_scan.h"
#include "run/scan_options.h"
#include "tests/reliability_fixture.h"

namespace vantrel::test {
namespace {

// True if a line begins with `prefix`. Printed text is quoted in the trace, so a prefix that names
// the text must include the opening quote; plain printText matches any text.
bool traceHas(const std::vector<std::string>& trace, std::string_view prefix) {
  return std::any_of(trace.begin(), trace.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

// Names in the order given. The list shows the newest call first, so expected lists count down.
std::vector<std::string> callerNames(std::initializer_list<int> numbers) {
  std::vector<std::string> names;
  for (int i : numbers) names.push_back(numberedCaller(i).name);
  return names;
}

// Each test starts with a usable INI file, so that only the input under test is broken. Tests of
// the INI itself write over it or use a board of their own.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { board_.writeIni(iniText()); }
  TestSystem board_;
};

// `make` creates whatever stands at the log's path, which may be nothing; `names` is what the list
// must then show, newest first.
struct LogCase {
  const char* what;
  std::function<void(const fs::path& log)> make;
  std::vector<std::string> arguments;
  bool listShown;  // false: the run ends silently after reading the settings
  std::vector<std::string> names;
};

// A log counts by its whole records: 199 bytes hold none and give an empty list, while 1,050 bytes
// hold five and the last 50 are passed over. A missing log or a directory gives no list at all,
// which is not the same as an empty one.
TEST_F(BadInputTest, LogsOfEveryShape) {
  // Record k of a log lies at k * 200; these three lie past 4 GiB, over a hole.
  constexpr std::uint64_t kFarRecord = (std::uint64_t{1} << 32) / kCallerRecordSize + 1;
  const std::vector<LogCase> cases = {
      {"empty", [](const fs::path& log) { writeFile(log, ""); }, {}, true, {}},
      {"199 bytes",
       [](const fs::path& log) { writeFile(log, logOf({numberedCaller(0)}).substr(0, 199)); },
       {},
       true,
       {}},
      {"1,050 bytes: five records and stray bytes",
       [](const fs::path& log) {
         writeFile(log, logOf(numberedCallers(5)) + std::string(50, '\xFF'));
       },
       {},
       true,
       callerNames({4, 3, 2, 1, 0})},
      {"sparse, its records past 4 GiB",
       [&](const fs::path& log) {
         int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         std::string bytes = logOf(numberedCallers(3));
         // 2^32 / 200 + 1 is record 21,474,837, which starts at byte 4,294,967,400, just past what
         // 32 bits can hold. Only these 600 bytes are written. The count of 3 in the arguments
         // lets the scan end with them, before it goes down into the hole.
         ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), kFarRecord * kCallerRecordSize),
                   static_cast<ssize_t>(bytes.size()));
         ::close(fd);
       },
       {"3"},
       true,
       callerNames({2, 1, 0})},
      {"a directory", [](const fs::path& log) { fs::create_directory(log); }, {}, false, {}},
      {"missing", [](const fs::path&) {}, {}, false, {}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, since a file or directory left at the log's path would change
    // what the next case meets.
    TestSystem board;
    board.writeIni(iniText());
    c.make(board.file("BINLOG.PB"));
    RunResult run = runOn(board, c.arguments, "\\r\\r\\r");
    EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
    EXPECT_EQ(run.trace.back(), "returnToHost");
    EXPECT_EQ(traceHas(run.trace, "showScreenFile"), c.listShown);
    if (!c.listShown) {
      EXPECT_FALSE(traceHas(run.trace, "printText"));
    }
    EXPECT_EQ(shownNames(run.trace), c.names);
  }
}

struct RecordCase {
  const char* what;
  std::string bytes;  // one record, put after an ordinary one
  std::vector<std::string> arguments;
  std::optional<std::vector<std::string>> row;  // nothing: the record is not shown
};

// Caller 1 with `change` applied, as the bytes of a one-record log, so a case differs from an
// ordinary record only in the fields it names.
std::string recordWith(const std::function<void(CallerRecord&)>& change) {
  CallerRecord record = numberedCaller(1);
  change(record);
  return logOf({record});
}

TEST_F(BadInputTest, RecordsWithOddFields) {
  std::string noTerminator = logOf({numberedCaller(1)});
  // Fills 88 bytes, 9 to 96, so that no zero ends the name. The case expects 87 characters: the
  // last byte is not shown.
  std::fill(noTerminator.begin() + 9, noTerminator.begin() + 97, 'N');
  std::string allFF(kCallerRecordSize, '\xFF');
  std::string allFFShown = allFF;
  // 0xF7 is 0xFF less 0x08, so one flag changes and all other bytes keep their extreme value: day
  // and hours show as 255, node and speed as -1.
  allFFShown[116] = '\xF7';  // the hidden-user flag, bit 11, cleared
  // Makes a change that sets the month to m and the day to 7. The day must still be shown beside a
  // month outside 1 to 12.
  auto month = [](int m) {
    return [m](CallerRecord& r) {
      r.loginDay = 7;
      r.loginMonth = m;
    };
  };
  // From 99:00, minute 5,940, to 10:30, minute 630, is -5,310; adding 1,440 once leaves -3,870,
  // which is shown as it is.
  auto hour99 = [](CallerRecord& r) {
    r.loginHour = 99;
    r.loginMinute = 0;
    r.logoutHour = 10;
    r.logoutMinute = 30;
  };
  using Row = std::vector<std::string>;
  // Caller 1 as the list shows it, and with one column changed.
  const Row caller1 = {"Caller 000001", "02 Feb", "01:01", "-", "02:07", "( 66')", "  2", " 4800"};
  // Works on a copy of the row. Columns count from 0: 1 is the date, 6 the node and 7 the speed.
  auto caller1With = [&](std::size_t column, std::string text) {
    Row row = caller1;
    row[column] = std::move(text);
    return row;
  };

  const std::vector<RecordCase> cases = {
      {"a name without its terminator", noTerminator, {}, caller1With(0, std::string(87, 'N'))},
      {"every byte 0xFF: a hidden caller", allFF, {}, std::nullopt},
      {"every byte 0xFF but the hidden flag",
       allFFShown,
       {},
       Row{std::string(87, '\xFF'), "255 ???", "255:255", "-", "255:255", "(  0')", " -1",
           "   -1"}},
      {"month 0", recordWith(month(0)), {}, caller1With(1, "07 ???")},
      {"month 13", recordWith(month(13)), {}, caller1With(1, "07 ???")},
      {"month 255", recordWith(month(255)), {}, caller1With(1, "07 ???")},
      // Minutes online once 1440 are added, as for any call that seems to end before it began.
      {"hour 99",
       recordWith(hour99),
       {},
       Row{"Caller 000001", "02 Feb", "99:00", "-", "10:30", "(-3870')", "  2", " 4800"}},
      {"a negative speed",
       recordWith([](CallerRecord& r) { r.baud = -2400; }),
       {},
       caller1With(7, "-2400")},
      {"node -1, asked for",
       recordWith([](CallerRecord& r) { r.node = -1; }),
       {"/N=-1"},
       caller1With(6, " -1")},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord before = numberedCaller(0);
    before.node = -1;  // shown with or without the node filter
    // The odd record follows the ordinary one, so it is the newer call and its row, if it has one,
    // comes first.
    writeFile(board_.file("BINLOG.PB"), logOf({before}) + c.bytes);
    RunResult run = runOn(board_, c.arguments, "\\r\\r\\r");
    EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
    std::vector<std::vector<std::string>> expected;
    if (c.row) expected.push_back(*c.row);
    expected.push_back(
        {"Caller 000000", "01 Jan", "00:00", "-", "01:00", "( 60')", " -1", " 2400"});
    EXPECT_EQ(callerRows(run.trace), expected);
  }
}

// The value the run read for `key`, from its trace.
std::optional<std::string> iniValueRead(const std::vector<std::string>& trace,
                                        std::string_view key) {
  const std::string marker = " \"" + std::string(key) + "\" ";
  for (const std::string& line : trace) {
    std::size_t at = line.find(marker);
    if (!line.starts_with("readIniValue ") || at == std::string::npos) continue;
    // After the key comes one more word and then the value: the search starts at that word, finds
    // the space behind it and takes all that follows, spaces in the value included.
    std::string rest = line.substr(line.find(' ', at + marker.size()) + 1);
    if (rest == "missing") return std::nullopt;
    return unquoteTrace(rest);
  }
  // Fails the test here, since an empty result alone would pass for a key that was read and not
  // found.
  ADD_FAILURE() << "the run never read " << key;
  return std::nullopt;
}

// Changes the first `from` only. If it is absent the test fails, as the case would otherwise run
// on an undamaged INI and prove nothing.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "no " << from << " in the INI text";
  else
    text.replace(at, from.size(), to);
  return text;
}

// An empty `value` means the key must read as missing. With `errorName` unset, the run must go on
// to list the callers.
struct IniCase {
  const char* what;
  std::string text;
  const char* key;
  std::optional<std::string> value;      // as the run read it
  std::optional<std::string> errorName;  // the key error screen 001 names, if it comes
};

TEST_F(BadInputTest, IniFilesOfEveryShape) {
  using namespace std::string_literals;
  const std::string ini = iniText();
  std::string crlf;
  // Turns LF into CR LF. The case still expects Bye, so the CR must not become part of the value.
  for (char c : ini) crlf += c == '\n' ? "\r\n"s : std::string(1, c);
  const std::string noFinalLineEnd = iniText({{"shownode", "0"}});
  // The s suffix keeps zero bytes, at which a plain literal would end when made into a string. By,
  // a zero and e reads as By, so a zero ends the value. Of 1,048,576 X's the run gets 29. An
  // unpaired quote stays in the value.
  const std::vector<IniCase> cases = {
      {"zero bytes", "\0\0\0\n"s + replaced(ini, "entertext = Bye", "entertext = By\0e"s),
       "entertext", "By", std::nullopt},
      {"a line of 1 MB", replaced(ini, "Test Board", std::string(1 << 20, 'X')), "bbsname",
       std::string(29, 'X'), std::nullopt},
      {"no final line end", noFinalLineEnd.substr(0, noFinalLineEnd.size() - 1), "shownode", "0",
       std::nullopt},
      {"CR LF line ends", crlf, "entertext", "Bye", std::nullopt},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + ini, "bbsname", "Test Board", std::nullopt},
      {"a key twice: the first wins", ini + "entertext = Second\n", "entertext", "Bye",
       std::nullopt},
      {"an unbalanced quote", replaced(ini, "entertext = Bye", "entertext = \"Bye"), "entertext",
       "\"Bye", std::nullopt},
      {"binary bytes", "\x01\x02\xFF\xFE\x1A\x00\x7F"s, "bbsname", std::nullopt, "BBSNAME"},
  };
  board_.writeLog(numberedCallers(3));
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.what);
    board_.writeIni(c.text);
    RunResult run = runOn(board_, {}, "\\r\\r\\r");
    EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
    EXPECT_EQ(iniValueRead(run.trace, c.key), c.value);
    if (c.errorName) {
      EXPECT_TRUE(traceHas(run.trace, "printText \"Error in VANTREL.INI at -> " + *c.errorName));
    } else {
      EXPECT_FALSE(traceHas(run.trace, "printText \"ERRORCODE"));
      EXPECT_EQ(shownNames(run.trace), callerNames({2, 1, 0}));
    }
  }
}

// Special files and huge files where the run reads or writes a regular file: a named pipe
// that no one writes, a link to a device that never ends, a sparse file of gigabytes. The
// run never waits on one, never reads one without bound, and takes each as missing (the
// activity file is replaced by a regular one).
TEST_F(BadInputTest, SpecialFilesWhereRegularFilesBelong) {
  // Opening a named pipe to read normally blocks until a writer opens it, and none does here.
  const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const auto devZero = [](const fs::path& path) { fs::create_symlink("/dev/zero", path); };
  // Returns a maker for a file of `size` bytes. truncate() lengthens the empty file without
  // writing data, so 6 GiB need almost no disk space where the file system supports holes.
  const auto sparse = [](std::int64_t size) {
    return [size](const fs::path& path) {
      writeFile(path, "");
      ASSERT_EQ(::truncate(path.c_str(), size), 0);
    };
  };
  const struct {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> make;
    bool listShown;  // false: error screen 001 names BBSNAME, the first key read
  } cases[] = {
      {"the INI file a named pipe", "VANTREL.INI", fifo, false},
      {"the INI file a link to /dev/zero", "VANTREL.INI", devZero, false},
      {"the INI file a directory", "VANTREL.INI",
       [](const fs::path& p) { fs::create_directory(p); }, false},
      {"the INI file 6 GiB, sparse", "VANTREL.INI", sparse(std::int64_t{6} << 30), false},
      {"the background a named pipe", "BACK.ANS", fifo, true},
      {"the background a link to /dev/zero", "BACK.ANS", devZero, true},
      {"the background 6 GiB, sparse", "BACK.ANS", sparse(std::int64_t{6} << 30), true},
      {"the activity file a named pipe", "USERDOES.1", fifo, true},
      {"the activity file a link to /dev/zero", "USERDOES.1", devZero, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestSystem board;
    board.writeLog(numberedCallers(30));
    // The name must be free before `make` runs, because mkfifo() and create_symlink() fail on a
    // path that exists. Removing a file that is not there is no error.
    fs::remove(board.file("VANTREL.INI"));
    // Where another file is under test, a good INI lets the run get as far as that file.
    if (std::string_view(c.file) != "VANTREL.INI") board.writeIni(iniText());
    c.make(board.file(c.file));
    RunResult run = runOn(board, {}, "\\r\\r\\r");
    EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
    if (c.listShown) {
      EXPECT_EQ(shownNames(run.trace).size(), 20u);
    } else {
      EXPECT_TRUE(traceHas(run.trace, "printText \"Error in VANTREL.INI at -> BBSNAME"));
    }
    if (std::string_view(c.file) == "USERDOES.1") {
      // symlink_status() looks at the link itself, so a link still in place fails here whatever it
      // leads to.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(board.file(c.file))));
    }
  }
}

// A part that gives no number leaves the setting as it was, and a number too large becomes 32767
// rather than wrapping. /N=99999999999 thus sets the node to 32767 and keeps the count of 20.
// Repeating /H changes nothing more.
TEST(BadArgumentsTest, PluginArgumentsTakeWhatTheyCan) {
  struct Case {
    std::string argument;
    ScanOptions options;
  };
  const std::vector<Case> cases = {
      {"", {20, false, 0}},
      {"/", {20, false, 0}},
      {"/N", {20, false, 0}},
      {"/N=", {20, false, 0}},
      {"/N=99999999999", {20, false, 32767}},
      {"99999999999999", {32767, false, 0}},
      {"/H/H", {20, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("argument '" + c.argument + "'");
    // The program's name comes first, as in a main(). The 20 passed below is the count that holds
    // when no argument sets one.
    const std::vector<std::string> arguments = {"vantrel", c.argument};
    ScanOptions options = resolveOptions(20, arguments);
    EXPECT_EQ(options.count, c.options.count);
    EXPECT_EQ(options.useAlias, c.options.useAlias);
    EXPECT_EQ(options.nodeFilter, c.options.nodeFilter);
  }
}

TEST_F(BadInputTest, HugeCountShowsTheWholeLog) {
  board_.writeLog(numberedCallers(30));
  // The count is cut to 32767, still far above 30 records, so the end of the log is what stops the
  // scan.
  RunResult run = runOn(board_, {"99999999999999"}, "\\r\\r\\r\\r");
  EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
  EXPECT_FALSE(traceHas(run.trace, "printText \"ERRORCODE"));
  std::vector<std::string> names = shownNames(run.trace);
  EXPECT_EQ(names.size(), 27u);  // callers 7, 17 and 27 are hidden
  EXPECT_EQ(names.front(), numberedCaller(29).name);
  EXPECT_EQ(names.back(), numberedCaller(0).name);
}

TEST_F(BadInputTest, WrongHostOptionsAreRefusedWithOneClearLine) {
  struct Case {
    std::vector<std::string> options;
    std::string message;  // what standard error says after "vantrel: "
  };
  // Byte positions in a key script count from 1: in ab{ the brace is byte 3. Control and high
  // bytes of a quoted value come out as \x and two hex digits, and 100,000 characters are cut to
  // 80 and three dots. The literal with \x9B is in two pieces because the 2 after it would be read
  // as another hex digit.
  const std::vector<Case> cases = {
      {{"--node", "99999999999"}, "--node takes a number from -32768 to 32767, not '99999999999'"},
      {{"--node"}, "option --node needs a value"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--keys", "ab\\x4"}, "key script, byte 3: '\\x' needs two hex digits"},
      {{"--keys", "ab{"}, "key script, byte 3: '{' without its '}'"},
      {{"--keys", "{99999999999}"}, "key script, byte 1: a wait of at most 100000000 polls"},
      {{"--keys", "\\\x1B[2J"}, "key script, byte 1: unknown escape '\\\\x1B'"},
      {{"--node", "\x1B[2J"}, "--node takes a number from -32768 to 32767, not '\\x1B[2J'"},
      {{"--node",
        "1\x9B"
        "2J"},
       "--node takes a number from -32768 to 32767, not '1\\x9B2J'"},
      {{"--charset", std::string(100'000, 'A')},
       "--charset takes auto, utf8 or cp437, not '" + std::string(80, 'A') + "...'"},
      {{"--socket", "-1"}, "--socket takes a descriptor number or 'dropfile', not '-1'"},
      {{"--socket", "9"}, "--socket 9: descriptor 9 is not open"},
      {{"--socket", "dropfile"}, "--socket dropfile needs --dropfile with a DOOR32.SYS"},
      {{"--socket", "0", "--connect", "23"}, "--socket and --connect cannot both be given"},
      {{"--no-telnet"}, "--no-telnet needs --socket or --connect"},
      {{"--dropfile", "a", "--no-telnet"}, "--no-telnet needs --socket or --connect"},
      {{"--connect", "0"}, "--connect takes [HOST:]PORT with a port from 1 to 65535, not '0'"},
      {{"--connect", "::1:23"},
       "--connect takes [HOST:]PORT with a port from 1 to 65535, not '::1:23'"},
      {{"--connect", "bbs:"},
       "--connect takes [HOST:]PORT with a port from 1 to 65535, not 'bbs:'"},
      {{"--time-limit", "-5"}, "--time-limit takes whole minutes (0 for no limit), not '-5'"},
      {{"--door32", "a", "--dropfile", "b"}, "--door32 and --dropfile cannot both be given"},
  };
  board_.writeLog(numberedCallers(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = {"--system-dir", board_.dir().string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ProcessResult result = runVantrel(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The whole text is compared, so a second message or an unescaped byte would fail.
    EXPECT_EQ(result.err, "vantrel: " + c.message + " (see vantrel --help)\n");
    EXPECT_FALSE(fs::exists(board_.file("USERDOES.1"))) << "the plug-in must not have run";
  }
}

TEST_F(BadInputTest, ADropFileLineIsQuotedEscapedAndCut) {
  board_.writeLog(numberedCallers(3));
  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += "x\r\n";
  writeFile(board_.file("DOOR32.SYS"), lines + "\x1b]0;owned\a\x9b" + std::string(10'000'000, '7'));
  ProcessResult result = runVantrel(
      {"--system-dir", board_.dir().string(), "--door32", board_.file("DOOR32.SYS").string()});
  EXPECT_EQ(result.status, 2);
  ASSERT_TRUE(result.err.ends_with(" (see vantrel --help)\n")) << result.err.substr(0, 200);
  EXPECT_LT(result.err.size(), 1000u);
  EXPECT_NE(result.err.find("\\x1B]0;owned\\x07\\x9B777"), std::string::npos);
  // Takes off the final line feed, the one control byte allowed; the rest must lie from 0x20 to
  // 0x7E.
  std::string shown = result.err.substr(0, result.err.size() - 1);
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](unsigned char c) {
    return c >= 0x20 && c < 0x7F;
  })) << "a byte a terminal acts on went out";
}

// A log whose byte at `bad` cannot be read: a read stops just before it.
class UnreadableSpotFile final : public ReadOnlyFile {
 public:
  UnreadableSpotFile(std::string bytes, std::uint64_t bad) : bytes_(std::move(bytes)), bad_(bad) {}
  std::uint64_t size() const override { return bytes_.size(); }
  // A short count is how the fault shows: with the bad byte at 950, a read of 2,400 bytes from 0
  // gives 950, and one that starts at 950 gives 0. A read that begins beyond the bad byte is not
  // affected.
  std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const override {
    // Must come first: past the end, the unsigned subtraction below would wrap to a huge length.
    if (offset >= bytes_.size()) return 0;
    std::uint64_t n = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    if (bad_ >= offset && bad_ < offset + n) n = bad_ - offset;
    std::memcpy(into.data(), bytes_.data() + offset, n);
    return n;
  }
  std::uint64_t readCalls() const override { return 0; }

 private:
  std::string bytes_;
  std::uint64_t bad_;
};

// The scan goes from the newest record down, so a fault hides the bad record and all older ones,
// even those that could be read. What was found before it is kept.
TEST(LogReadFaultTest, ScanStopsAtTheRecordThatCannotBeRead) {
  struct Case {
    int records;
    int badRecord;
  };
  // Within the first read, and far below it, past several blocks.
  for (Case c : {Case{12, 4}, Case{4000, 150}}) {
    SCOPED_TRACE(c.records);
    // For record 4 the bad byte is 4 * 200 + 150 = 950, so the record's first 150 bytes can be
    // read but not the whole.
    UnreadableSpotFile log(logOf(numberedCallers(c.records)),
                           c.badRecord * kCallerRecordSize + 150);
    // With the highest count and node filter 0, which lets every node through, the fault alone
    // ends the scan.
    CallerRecords found = collectRecentCallers(log, 32767, 0, std::pmr::get_default_resource());
    std::vector<std::string> names;
    for (const CallerRecord& r : found) names.push_back(r.name);
    std::vector<std::string> expected;
    // For 12 records with number 4 bad this gives 11, 10, 9, 8, 6, 5; callers whose number ends in
    // 7 are hidden.
    for (int i = c.records - 1; i > c.badRecord; --i) {
      if (i % 10 != 7) expected.push_back(numberedCaller(i).name);
    }
    EXPECT_EQ(names, expected);
  }
}

}  // namespace
}  // namespace vantrel::test
