#include "screens/prompts.h"

#include <array>

namespace vantrel {
namespace {

struct ColourStep {
  int step;
  std::uint8_t colour;
};

// The pulse: white, light cyan, light grey, cyan, light blue, blue, then black on black
// for 20 steps, then over again.
constexpr std::array<ColourStep, 7> kPulse = {{
    {20, 0x0F},
    {40, 0x0B},
    {60, 0x07},
    {80, 0x03},
    {100, 0x09},
    {120, 0x01},
    {140, 0x00},
}};
constexpr int kLastStep = 140;

// Where the prompts park the cursor, out of the way of the list. The wipe parks it at
// (79, 25) instead, one row lower: that is the wipe's own place, not a slip of this one.
constexpr std::int16_t kParkColumn = 79;
constexpr std::int16_t kParkRow = 24;

void resetPrompt(PromptState& state) {
  state.stepCounter = 0;
  state.redrawPending = true;
  state.enterSeen = false;
}

void advancePulse(HostServices& host, PromptState& state) {
  ++state.stepCounter;
  for (const ColourStep& step : kPulse) {
    if (state.stepCounter != step.step) continue;
    host.setColor(step.colour);
    state.redrawPending = true;
    if (step.step == kLastStep) state.stepCounter = 0;
  }
}

}  // namespace

PromptState& promptState() {
  static PromptState state;
  return state;
}

void printTitleLine(HostServices& host, std::int16_t column, std::int16_t row,
                    std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    host.gotoXY(static_cast<std::int16_t>(column + static_cast<int>(k)), row);
    host.printText(text.substr(k, 1));
  }
}

void pollForEnter(HostServices& host, int polls) {
  for (int i = 0; i < polls; ++i) {
    if (host.pollKey() == 13) {
      promptState().enterSeen = true;
      return;
    }
  }
}

void animatedPrompt(HostServices& host, std::string_view text, std::int16_t column,
                    std::int16_t row, std::int16_t pollsPerStep) {
  PromptState& state = promptState();
  // The same gotoXY up to three times before a redraw: once at the start, once every step,
  // once before the text. Each is part of what a host sees of the prompt (a host may pace
  // or log on them), so none is dropped as redundant.
  host.gotoXY(column, row);
  resetPrompt(state);
  while (!state.enterSeen) {
    host.gotoXY(column, row);
    if (state.redrawPending) {
      state.redrawPending = false;
      host.gotoXY(column, row);
      host.printText(text);
    }
    advancePulse(host, state);
    host.gotoXY(kParkColumn, kParkRow);
    pollForEnter(host, pollsPerStep);
  }
  state.enterSeen = false;
  state.stepCounter = 0;
}

void staticPrompt(HostServices& host, std::string_view text, std::int16_t column,
                  std::int16_t row) {
  resetPrompt(promptState());
  host.gotoXY(column, row);
  host.setColor(0x0F);
  host.printText(text);
  drawBlockCursor(host, kParkColumn, kParkRow);
  host.waitKey();
}

void drawBlockCursor(HostServices& host, std::int16_t column, std::int16_t row) {
  host.gotoXY(column, row);
  host.setColor(0x70);
  host.putChar(219);
  host.gotoXY(column, row);
}

void wipeScreen(HostServices& host) {
  for (std::int16_t i = 0; i <= 12; ++i) {
    host.setColor(0x00);
    host.gotoXY(1, i);
    host.clearToEol();
    host.gotoXY(1, static_cast<std::int16_t>(25 - i));
    host.clearToEol();
    host.delayMs(39);
    host.gotoXY(79, 25);  // row 25, not the prompts' park row 24: the wipe's own place
  }
  host.delayMs(500);
}

}  // namespace vantrel
