/*
 * Screen bytes go into a private screen model; its rows are read back, trimmed and joined into a
 * page. pageToSend() records that page as sent when it returns it, so its caller must deliver it.
 */
#include "host/terminal/plain_pages.h"

namespace vantrel {

PlainPages::PlainPages(Charset charset) : charset_(charset), screen_(charset) {}

void PlainPages::drawn(std::string_view bytes) {
  screen_.feed(bytes);
}

std::string PlainPages::rowText(int row) const {
  std::string text;
  if (charset_ == Charset::utf8) {
    text = screen_.rowText(row);
  } else {
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      text += static_cast<char>(screen_.cell(column, row).cp437);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::optional<std::string> PlainPages::pageToSend() {
  std::string page;
  int first = 0;
  int last = 0;
  std::string rows[ScreenModel::kRows + 1];
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    rows[row] = rowText(row);
    if (rows[row].empty()) continue;
    if (first == 0) first = row;
    last = row;
  }
  // When every row is blank, first stays 0 and the page is empty. The first such page is still
  // returned, because an unset lastPage_ equals no string.
  for (int row = first; row != 0 && row <= last; ++row) {
    page += "\r\n";  // the page starts on a line of its own, after the last prompt
    page += rows[row];
  }
  if (page == lastPage_) return std::nullopt;
  lastPage_ = page;
  return page;
}

}  // namespace vantrel
