// The scripts the board pages (docs/boards/) give a sysop to copy: each is valid for its
// interpreter, and the ones that record calls, run against stand-ins for the board, start
// binlog with the right words, whatever a caller's name holds, and never throw into the board.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

const fs::path kBoards = VANTREL_SOURCE_DIR "/docs/boards";

bool haveProgram(const std::string& name) {
  return test::runShell("command -v " + name + " >/dev/null").status == 0;
}

std::string quoted(const fs::path& path) {
  return test::shellQuote(path.string());
}

// The fenced blocks of `language` in a page, in order.
std::vector<std::string> blocksOf(const fs::path& page, const std::string& language) {
  const std::string text = test::readFile(page);
  std::vector<std::string> blocks;
  const std::string opening = "```" + language + "\n";
  for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
    const std::size_t body = at + opening.size();
    const std::size_t end = text.find("\n```\n", body - 1);
    if (end == std::string::npos) break;
    blocks.push_back(text.substr(body, end + 1 - body));
    at = end;
  }
  return blocks;
}

// The one block of `language` on `page` that holds `mark`.
std::string blockWith(const fs::path& page, const std::string& language, const std::string& mark) {
  std::string found;
  for (const std::string& block : blocksOf(page, language)) {
    if (block.find(mark) == std::string::npos) continue;
    EXPECT_EQ(found, "") << page << ": two " << language << " blocks hold " << mark;
    found = block;
  }
  EXPECT_NE(found, "") << page << ": no " << language << " block holds " << mark;
  return found;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A stand-in for binlog that writes the words of each run, one a line, into words-COMMAND.
fs::path fakeBinlog(const fs::path& dir) {
  const fs::path program = dir / "binlog";
  test::writeFile(program, "#!/bin/sh\nfor word; do printf '%s\\n' \"$word\"; done >> \"" +
                               dir.string() + "/words-$1\"\n");
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

std::string wordsOf(const fs::path& dir, const std::string& command) {
  const fs::path file = dir / ("words-" + command);
  return fs::exists(file) ? test::readFile(file) : "";
}

// A name that a shell would act on in every way it can: quotes, expansions, a command.
const std::string kHostileName = "O'Brien \"$HOME\" `id` $(touch pwned); x";

// Every block of `language` on the boards' pages, written to `fileName`, passes `checker`
// (a command that parses a file without running it); there are at least three.
void expectEveryBlockParses(const std::string& language, const std::string& fileName,
                            const std::string& checker) {
  int scripts = 0;
  for (const auto& page : fs::directory_iterator(kBoards)) {
    for (const std::string& block : blocksOf(page.path(), language)) {
      ++scripts;
      test::TempDir dir;
      test::writeFile(dir.path() / fileName, block);
      auto check =
          test::runShell("timeout 10 " + checker + " " + quoted(dir.path() / fileName) + " 2>&1");
      EXPECT_EQ(check.status, 0) << page.path() << ":\n" << block << check.out;
    }
  }
  EXPECT_GE(scripts, 3);
}

TEST(BoardScriptsTest, EveryShellScriptParses) {
  expectEveryBlockParses("sh", "script", "sh -n");
}

TEST(BoardScriptsTest, EveryLuaScriptParses) {
  if (!haveProgram("luac5.4")) GTEST_SKIP() << "luac5.4 is not on this machine (scripts/setup)";
  expectEveryBlockParses("lua", "script.lua", "luac5.4 -p");
}

// Magicka runs login_stanza.lua's top level at a login, and logout_stanza.lua's top level and
// then its logout() at a logoff; the node and the user come from bbs_node() and
// bbs_get_userhandle(); os.execute goes through the shell.
TEST(BoardScriptsTest, MagickaRecordsALoginAndALogoutWithAnyName) {
  if (!haveProgram("lua5.4")) GTEST_SKIP() << "lua5.4 is not on this machine (scripts/setup)";
  const fs::path page = kBoards / "magicka.md";
  test::TempDir dir;
  const fs::path binlog = fakeBinlog(dir.path());
  std::string shared = blockWith(page, "lua", "function binlog(");
  replaceAll(shared, "/usr/bin/binlog", binlog.string());
  test::writeFile(dir.path() / "binlog.lua", shared);
  for (const char* script : {"login", "logout"}) {
    std::string text = blockWith(page, "lua", std::string("binlog(\"") + script + "\"");
    ASSERT_NE(text.find("/srv/magicka/scripts/binlog.lua"), std::string::npos) << text;
    replaceAll(text, "/srv/magicka/scripts/binlog.lua", (dir.path() / "binlog.lua").string());
    test::writeFile(dir.path() / (std::string(script) + ".lua"), text);
  }
  // The board: its functions, then the scripts as Magicka runs them, from another directory.
  std::string name = kHostileName;
  replaceAll(name, "\\", "\\\\");
  replaceAll(name, "\"", "\\\"");
  test::writeFile(
      dir.path() / "board.lua",
      "function bbs_node() return 3 end\n"
      "function bbs_get_userhandle() return \"" +
          name +
          "\" end\n"
          "dofile(arg[1] .. '/login.lua')\n"
          "logout = nil\n"
          "dofile(arg[1] .. '/logout.lua')\n"
          "assert(type(logout) == 'function', 'logout_stanza.lua defines no logout()')\n"
          "logout()\n");
  fs::create_directory(dir.path() / "elsewhere");
  auto run = test::runShell("cd " + quoted(dir.path() / "elsewhere") + " && timeout 20 lua5.4 " +
                            quoted(dir.path() / "board.lua") + " " + quoted(dir.path()) + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(wordsOf(dir.path(), "login"),
            "login\n/srv/bbs/vantrel\n--node\n3\n--name\n" + kHostileName + "\n");
  EXPECT_EQ(wordsOf(dir.path(), "logout"), "logout\n/srv/bbs/vantrel\n--node\n3\n");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/pwned"));
}

// ENiGMA½'s UserLogin carries only the user, ClientDisconnected the connection; the module
// finds the node from the session and never throws, whatever an event holds.
TEST(BoardScriptsTest, EnigmaRecordsCallsAndNeverThrowsIntoTheBoard) {
  if (!haveProgram("node")) GTEST_SKIP() << "node is not on this machine (scripts/setup)";
  test::TempDir dir;
  const fs::path binlog = fakeBinlog(dir.path());
  std::string module = blockWith(kBoards / "enigma.md", "js", "moduleInitialize");
  replaceAll(module, "'/usr/bin/binlog'", "'" + binlog.string() + "'");
  fs::create_directories(dir.path() / "board/core");
  fs::create_directories(dir.path() / "board/mods/binlog_events");
  test::writeFile(dir.path() / "board/mods/binlog_events/binlog_events.js", module);
  test::writeFile(dir.path() / "board/core/events.js",
                  "module.exports = new (require('events').EventEmitter)();\n");
  test::writeFile(dir.path() / "board/core/system_events.js",
                  "module.exports = { UserLogin: 'login', UserLogoff: 'logoff',"
                  " ClientDisconnected: 'disconnected' };\n");
  test::writeFile(dir.path() / "board/core/client_connections.js",
                  "module.exports = { getActiveConnections: () => global.connections };\n");
  std::string name = kHostileName;
  replaceAll(name, "\\", "\\\\");
  replaceAll(name, "'", "\\'");
  test::writeFile(
      dir.path() / "board/main.js",
      "const Events = require('./core/events.js');\n"
      "const module_ = require('./mods/binlog_events/binlog_events.js');\n"
      "global.connections = [ { session: { uniqueId: 's1' }, node: 1 }, {},\n"
      "                       { session: { uniqueId: 's2' }, node: 2 } ];\n"
      "let started = false;\n"
      "module_.moduleInitialize({}, error => { if (error) throw error; started = true; });\n"
      "if (!started) throw new Error('moduleInitialize did not call back');\n"
      "// Events as the board sends them, then broken ones: none may throw.\n"
      "Events.emit('login', { user: { sessionId: 's2', username: '" +
          name +
          "' } });\n"
          "Events.emit('login', { user: { sessionId: 'gone', username: 'x' } });\n"
          "Events.emit('login', {});\n"
          "Events.emit('disconnected', {});\n"
          "global.connections = undefined;\n"
          "Events.emit('login', { user: { sessionId: 's2', username: 'x' } });\n"
          "Events.emit('disconnected', { client: { node: 2 } });\n");
  auto run = test::runShell("cd " + quoted(dir.path()) + " && timeout 20 node " +
                            quoted(dir.path() / "board/main.js") + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(wordsOf(dir.path(), "login"),
            "login\n/srv/bbs/vantrel\n--node\n2\n--alias\n" + kHostileName + "\n");
  EXPECT_EQ(wordsOf(dir.path(), "logout"), "logout\n/srv/bbs/vantrel\n--node\n2\n");
  EXPECT_NE(run.out.find("binlog_events: login"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vantrel
