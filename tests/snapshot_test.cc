// Snapshots of the sample system's screens, checked against the trace of the same run: every
// character the plug-in put on the first page must stand at its cell in its colour in the
// text, the ANSI art and the picture; every other cell shows the background screen.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/program/run_hosted.h"
#include "host/screen/screen_art.h"
#include "host/screen/snapshot_recorder.h"
#include "host/screen/snapshot_writer.h"
#include "host/scripted/key_script.h"
#include "host/trace/trace.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

std::string numbered(int number, std::string_view extension) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "%03d", number);
  return stem + std::string(extension);
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string decoded;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      ch = ch << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    decoded += ch;
    i += length;
  }
  return decoded;
}

std::vector<std::u32string> textLines(const std::string& text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(decodeUtf8(text.substr(start, end - start)));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line end";
  return lines;
}

// A PNG file as 8-bit RGB pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  RgbColour at(int x, int y) const {
    std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
  }
};

Picture readPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path << ": " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
  }
  return picture;
}

// The colours found in a character cell of a 640 x 400 snapshot picture.
std::vector<RgbColour> cellColours(const Picture& picture, int column, int row) {
  std::vector<RgbColour> colours;
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      RgbColour colour = picture.at(x, y);
      if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
        colours.push_back(colour);
      }
    }
  }
  return colours;
}

// A cell as it should look: the code page 437 byte and the attribute it was drawn in.
struct Drawn {
  std::uint8_t cp437;
  std::uint8_t attribute;
};
using DrawnCells = std::map<std::pair<int, int>, Drawn>;  // (column, row)

// What the host operations of the first page put on the screen, cell by cell: from the
// page's form feed to the first key poll, as the trace records them.
DrawnCells firstPageFromTrace(const std::vector<std::string>& trace) {
  auto firstPoll = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.starts_with("pollKey");
  });
  auto frame = std::find(std::make_reverse_iterator(firstPoll), trace.rend(),
                         std::string("printText \"\\x0C\""));
  EXPECT_NE(frame, trace.rend()) << "no form feed before the first poll";
  DrawnCells drawn;
  int column = 1, row = 1;
  std::uint8_t attribute = 0x07;
  auto show = [&](std::string_view bytes) {
    for (char c : bytes) {
      if (column >= 1 && column <= 80 && row >= 1 && row <= 25) {
        drawn[{column, row}] = {static_cast<std::uint8_t>(c), attribute};
      }
      ++column;
    }
  };
  for (auto line = frame.base(); line != firstPoll; ++line) {
    std::string_view op = *line;
    if (op.starts_with("gotoXY ")) {
      std::sscanf(line->c_str(), "gotoXY %d %d", &column, &row);
    } else if (op.starts_with("setColor ")) {
      attribute = static_cast<std::uint8_t>(std::stoi(line->substr(9), nullptr, 16));
    } else if (op.starts_with("printText ")) {
      show(test::unquoteTrace(op.substr(10)));
    } else if (op.starts_with("putChar ")) {
      show(std::string(1, static_cast<char>(std::stoi(line->substr(8), nullptr, 16))));
    }
  }
  return drawn;
}

// The background screen alone, as a terminal shows it after a clear (wrap off, as the hosts
// set it), played straight on the terminal.
void showBackground(ScreenModel& screen, const fs::path& file) {
  screen.feed("\x1b[?7l\x1b[0m\x1b[2J\x1b[H");
  screen.feed(screenFileForTerminal(readFile(file), Charset::utf8));
}

// A run of the sample system in a copy of its directory, with its trace kept.
class SampleSnapshotTest : public ::testing::Test {
 protected:
  void run(std::string_view keys, bool snapshots = true) {
    fs::copy(fs::path(VANTREL_SOURCE_DIR) / "sample", system_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto steps = std::get<std::vector<KeyStep>>(parseKeyScript(keys));
    HostValues values;
    values.systemPath = system_.path().string() + "\\";
    values.configDirectory = system_.path().string();
    TraceSink trace;
    trace.keepLines();
    test::ScriptedHost scripted(values, system_.path(), steps, trace);
    HostServices& host = scripted.host;
    recorder_ = std::make_unique<SnapshotRecorder>(snapshots_.path());
    if (snapshots) scripted.player.showScreenTo(*recorder_);
    runHosted(host, std::vector<std::string>{"vantrel"});
    trace_ = trace.lines();
  }
  fs::path snapshot(std::string_view name) const { return snapshots_.path() / name; }
  fs::path background() const {
    for (const auto& entry : fs::directory_iterator(system_.path())) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (name == "VANTREL.ANS") return entry.path();
    }
    return {};
  }

  TempDir system_;
  TempDir snapshots_;
  std::vector<std::string> trace_;
  std::unique_ptr<SnapshotRecorder> recorder_;
};

TEST_F(SampleSnapshotTest, FirstPageTextAndAnsiArtShowEveryDrawnCellInItsColour) {
  run("\\r\\r\\r\\r");
  const DrawnCells drawn = firstPageFromTrace(trace_);
  ASSERT_GT(drawn.size(), 80u * 2) << "the title and at least a caller";

  ScreenModel art(Charset::cp437);
  art.feed(ansiArtBody(readFile(snapshot("001.ans"))));
  const std::vector<std::u32string> text = textLines(readFile(snapshot("001.txt")));
  ASSERT_EQ(text.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(text[row - 1].size(), 80u) << "row " << row;
    EXPECT_EQ(text[row - 1], decodeUtf8(art.rowText(row))) << "row " << row;
  }
  for (const auto& [place, cell] : drawn) {
    auto [column, row] = place;
    ScreenCell shown = art.cell(column, row);
    EXPECT_EQ(shown.cp437, cell.cp437) << "at " << column << "," << row;
    EXPECT_EQ(shown.attribute(), cell.attribute) << "at " << column << "," << row;
    if (cell.cp437 < 0x80) {
      EXPECT_EQ(text[row - 1][column - 1], cell.cp437) << "text at " << column << "," << row;
    }
  }
  EXPECT_EQ(decodeUtf8(art.textAt(1, 1, 13)), U"Vantrel V3.00");
  EXPECT_EQ(art.cell(1, 1).attribute(), 0x1F);

  // The headings come from the background, two rows above the first caller.
  EXPECT_EQ(decodeUtf8(art.textAt(4, 4, 6)), U"Caller");
  EXPECT_EQ(art.cell(4, 4).attribute(), 0x0F);
  EXPECT_EQ(text[3].substr(3, 6), U"Caller");

  ScreenModel backgroundAlone;
  const fs::path file = background();
  ASSERT_FALSE(file.empty()) << "the sample has a background screen";
  showBackground(backgroundAlone, file);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (drawn.count({column, row})) continue;
      EXPECT_EQ(art.cell(column, row), backgroundAlone.cell(column, row))
          << "background at " << column << "," << row;
    }
  }
}

TEST_F(SampleSnapshotTest, FirstPagePictureShowsTheTitleCallerAndHeadingColours) {
  run("\\r\\r\\r\\r");
  const DrawnCells drawn = firstPageFromTrace(trace_);
  auto caller = std::find_if(drawn.begin(), drawn.end(), [](const auto& entry) {
    return entry.first.second > 1 && std::isalpha(entry.second.cp437);
  });
  ASSERT_NE(caller, drawn.end());

  ScreenModel art(Charset::cp437);
  art.feed(ansiArtBody(readFile(snapshot("001.ans"))));

  Picture picture = readPng(snapshot("001.png"));
  ASSERT_EQ(picture.width, kSnapshotPngWidth);
  ASSERT_EQ(picture.height, kSnapshotPngHeight);
  // The title's first letter, the first caller's, and the first heading's (the background's).
  for (auto [column, row] : {std::pair{1, 1}, caller->first, std::pair{4, 4}}) {
    std::uint8_t attribute = art.cell(column, row).attribute();
    std::vector<RgbColour> colours = cellColours(picture, column, row);
    EXPECT_EQ(colours.size(), 2u) << "at " << column << "," << row;
    EXPECT_NE(std::find(colours.begin(), colours.end(), kPcPalette[attribute & 0x0F]),
              colours.end())
        << "foreground at " << column << "," << row;
    EXPECT_NE(std::find(colours.begin(), colours.end(), kPcPalette[attribute >> 4 & 7]),
              colours.end())
        << "background at " << column << "," << row;
  }
}

TEST_F(SampleSnapshotTest, EveryPageGivesOneSnapshotAndTheStillClosingPromptOneMore) {
  run("{3000}\\r{3000}\\r{3000}\\r\\r");  // each prompt pulses through a few colours
  const std::vector<std::string>& lines = trace_;
  int pages = static_cast<int>(std::count(lines.begin(), lines.end(), "printText \"\\x0C\""));
  ASSERT_GE(pages, 2);
  EXPECT_EQ(recorder_->snapshotsTaken(), pages + 1);
  EXPECT_EQ(recorder_->failure(), "");

  auto shows = [&](int number, std::string_view words) {
    return readFile(snapshot(numbered(number, ".txt"))).find(words) != std::string::npos;
  };
  for (int number = 1; number < pages; ++number) {
    EXPECT_TRUE(shows(number, "ENTER for more callers")) << number;
  }
  EXPECT_TRUE(shows(pages, "Press ENTER to return to the board"));
  EXPECT_TRUE(shows(pages + 1, "Press ENTER to return to the board"));
  EXPECT_FALSE(shows(pages + 1, "Vantrel V3.00")) << "the still prompt follows a wipe";
  EXPECT_FALSE(fs::exists(snapshot(numbered(pages + 2, ".txt"))));
}

TEST_F(SampleSnapshotTest, TheTraceIsTheSameWithSnapshots) {
  run("\\r{300}\\r\\r\\r");
  std::vector<std::string> withSnapshots = trace_;
  run("\\r{300}\\r\\r\\r", false);
  EXPECT_EQ(trace_, withSnapshots);
}

// The terminal host's snapshots come from the bytes it sends; in either character set they
// show what the scripted host's show. With no input the caller hangs up at the first poll,
// after the first page's snapshot.
TEST_F(SampleSnapshotTest, TheTerminalHostSendsTheSameFirstPageInEitherCharset) {
  run("\\r\\r\\r\\r");
  for (std::string charset : {"utf8", "cp437"}) {
    TempDir terminalSnapshots;
    std::string command = std::string(VANTREL_BINARY) + " --charset " + charset +
                          " --system-dir '" + system_.path().string() + "' --snapshot '" +
                          terminalSnapshots.path().string() + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readFile(terminalSnapshots.path() / "001.txt"), readFile(snapshot("001.txt")))
        << charset;
    EXPECT_EQ(ansiArtBody(readFile(terminalSnapshots.path() / "001.ans")),
              ansiArtBody(readFile(snapshot("001.ans"))))
        << charset;
    EXPECT_FALSE(fs::exists(terminalSnapshots.path() / "002.txt")) << charset;
  }
}

// libansilove is asked for by its soname through the library search (which the dynamic
// loader reports as "find library=NAME" under LD_DEBUG=libs), not as the file of the version
// the program was built against: an update of the library still draws the pictures.
TEST_F(SampleSnapshotTest, ThePictureLibraryIsLoadedByItsStableName) {
  fs::copy(fs::path(VANTREL_SOURCE_DIR) / "sample", system_.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  test::ShellOutcome outcome =
      test::runShell("LD_DEBUG=libs " + test::shellQuote(VANTREL_BINARY) + " --system-dir " +
                     test::shellQuote(system_.path().string()) + " --keys '\\r' --snapshot " +
                     test::shellQuote(snapshots_.path().string()));
  ASSERT_EQ(outcome.status, 0) << outcome.out.substr(outcome.out.size() - 400);
  EXPECT_TRUE(fs::is_regular_file(snapshot("001.png")));
  EXPECT_TRUE(std::regex_search(outcome.out, std::regex("find library=libansilove\\.so\\.[0-9]+ ")))
      << "libansilove was not looked for by its soname";
}

}  // namespace
}  // namespace vantrel
