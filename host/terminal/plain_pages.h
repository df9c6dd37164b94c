// The caller's screen as plain lines, for a caller whose terminal cannot place the cursor
// (--ascii, or a drop file that says the terminal does no ANSI). The run draws as always;
// the ANSI bytes of its screen updates (host/screen/screen_update.h) go to a screen model
// instead of the caller, and whenever the plug-in waits for the caller the screen goes out
// as text, top to bottom: the caller list in its columns, the prompt's text at the bottom, no
// escape sequence at all. A page goes out once: a prompt that pulses (new colours, the same
// characters) sends nothing more, and neither do pauses (the wipe's steps).
//
// A page is the screen's rows from the first that holds anything to the last, each without
// its trailing blanks, each starting on a line of its own (CR LF before it); the last row
// gets no line end, so the page stays whole on the caller's screen until the next one. The
// characters are those of a snapshot's text, in code page 437 or UTF-8 as the run's
// character set says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/screen/charset.h"
#include "host/screen/screen_model.h"

namespace vantrel {

class PlainPages {
 public:
  explicit PlainPages(Charset charset);

  // The bytes of the run's screen updates, in order.
  void drawn(std::string_view bytes);
  // The page to send now that the caller is waited for: nothing when its characters are
  // those of the page sent last.
  std::optional<std::string> pageToSend();

 private:
  std::string rowText(int row) const;

  Charset charset_;
  ScreenModel screen_;
  std::optional<std::string> lastPage_;
};

}  // namespace vantrel
