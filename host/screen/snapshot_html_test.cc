// The web page of a screen: its text, its markup for colours and art, its title. How it looks
// and what a screen reader makes of it is tested in a real browser
// (tests/browser/snapshot_pages_test.py).
#include "host/screen/snapshot_html.h"

#include <gtest/gtest.h>

#include <string>

#include "host/screen/cp437_text.h"
#include "host/screen/screen_model.h"
#include "host/screen/snapshot_writer.h"

namespace vantrel {
namespace {

// The text of the page's <pre> as a browser reads it: tags dropped, entities decoded.
std::string preText(const std::string& html) {
  const std::size_t start = html.find("<pre>") + 5;
  const std::string body = html.substr(start, html.find("</pre>") - start);
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '<') {
      i = body.find('>', i);
    } else if (body[i] == '&') {
      const std::size_t end = body.find(';', i);
      const std::string entity = body.substr(i, end - i + 1);
      text += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&amp;" ? "&" : "\"";
      i = end;
    } else {
      text += body[i];
    }
  }
  return text;
}

std::string titleOf(const std::string& html) {
  const std::size_t start = html.find("<title>") + 7;
  return html.substr(start, html.find("</title>") - start);
}

void put(ScreenGrid& grid, int column, int row, std::string_view text, std::uint8_t attribute) {
  for (char c : text) grid.at(column++, row) = Cell{static_cast<std::uint8_t>(c), attribute};
}

TEST(SnapshotHtmlTest, ThePagesTextIsTheTextSnapshotForEveryByte) {
  // Every byte 0x00..0xFF in some cell, in varying colours; the terminal of a run is sent
  // them as UTF-8, and the .txt is what it then shows.
  ScreenGrid grid;
  std::string sent = "\x1b[?7l";
  for (int i = 0; i < 80 * 25; ++i) {
    const auto byte = static_cast<std::uint8_t>(i % 256);
    grid.at(i % 80 + 1, i / 80 + 1) = Cell{byte, static_cast<std::uint8_t>((i * 7) % 256)};
    sent += "\x1b[" + std::to_string(i / 80 + 1) + ";" + std::to_string(i % 80 + 1) + "H";
    sent += cp437ToUtf8(byte);
  }
  ScreenModel screen(Charset::utf8);
  screen.feed(sent);
  EXPECT_EQ(preText(snapshotHtml(grid, "t")), screenText(screen));
}

TEST(SnapshotHtmlTest, TextIsEscapedAndColoursArtAndBlinkAreMarkedUp) {
  ScreenGrid grid;
  put(grid, 1, 1, "<script>&\"x\"</script>", 0x07);
  put(grid, 1, 2, "\xC9\xCD\xBB", 0x09);  // a box's top in light blue
  put(grid, 4, 2, "Name", 0x09);
  put(grid, 1, 3, "ERR", 0xC4);   // blinking red on red
  put(grid, 1, 4, "\xDB", 0x07);  // a block in the plain colours
  const std::string html = snapshotHtml(grid, "t");

  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;&amp;&quot;x&quot;&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"f9\" aria-hidden=\"true\">╔═╗</span>"
                      "<span class=\"f9\">Name</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"f4 g4 b\">ERR</span>"), std::string::npos);
  EXPECT_NE(html.find("<span aria-hidden=\"true\">█</span>"), std::string::npos);
  EXPECT_NE(html.find("\n<span"), std::string::npos) << "each row a line of its own";
  EXPECT_NE(html.find("@media (prefers-reduced-motion:reduce){.b{animation:none}}"),
            std::string::npos);
  for (std::string_view outside : {"src=", "href=", "url(", "@import", "<link", "<img"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST(SnapshotHtmlTest, TheTitleIsValidEscapedTextWhateverTheBoardIsCalled) {
  struct Case {
    std::string boardName;
    std::string title;
  };
  const Case cases[] = {
      {"The Rusty Carrier BBS", "The Rusty Carrier BBS: last callers"},
      {"", "Last callers"},
      {"<b>Tom & Jerry's</b>", "&lt;b&gt;Tom &amp; Jerry's&lt;/b&gt;: last callers"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9: last callers"},         // UTF-8 kept
      {"Caf\xE9 \xC3", "Caf\uFFFD \uFFFD: last callers"},   // stray bytes
      {"a\tb\x1b[2Jc\xC2\x9B", "a b [2Jc : last callers"},  // controls, C1
      {"\xED\xA0\x80\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD: last callers"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titleOf(snapshotHtml(ScreenGrid{}, snapshotPageTitle(c.boardName))), c.title)
        << c.boardName;
  }
}

}  // namespace
}  // namespace vantrel
