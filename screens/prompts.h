// The small screen routines that give the plug-in its look: a title printed one character
// at a time, a prompt that pulses through a colour sequence until the caller presses
// Enter, a still prompt with a block cursor, and a wipe from the top and bottom edges
// towards the middle. Every text they print is shown as plain text.
//
// The pulsing prompt has no clock: its pace is the number of key polls a step
// (pollsPerStep) times the time one poll takes in the host.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host_services.h"

namespace vantrel {

// The pulsing prompt's state while it runs. Every prompt starts with stepCounter 0,
// redrawPending set and enterSeen clear, and leaves enterSeen clear again.
struct PromptState {
  int stepCounter = 0;  // 0..140
  bool redrawPending = true;
  bool enterSeen = false;
};

// The prompt state of the run; one prompt at a time uses it.
PromptState& promptState();

// Prints `text` from (column, row) on, each character after its own gotoXY, in the colour
// in force. Nothing is output after the last character.
void printTitleLine(HostServices& host, std::int16_t column, std::int16_t row,
                    std::string_view text);

// Shows `text` at (column, row), pulsing, and returns once the caller pressed Enter.
// REQUIRES: pollsPerStep > 0.
void animatedPrompt(HostServices& host, std::string_view text, std::int16_t column,
                    std::int16_t row, std::int16_t pollsPerStep);

// Polls for a key at most `polls` times; a carriage return sets enterSeen and ends the
// polling at once. Other keys are consumed and do nothing.
void pollForEnter(HostServices& host, int polls);

// Shows `text` in white at (column, row), the block cursor at (79, 24), and waits for any
// key.
void staticPrompt(HostServices& host, std::string_view text, std::int16_t column, std::int16_t row);

// A full block in black on light grey at (column, row), the cursor left on it.
void drawBlockCursor(HostServices& host, std::int16_t column, std::int16_t row);

// Clears rows 0 and 25, then 1 and 24, ... and at last 12 and 13, pausing 39 ms after each
// pair, then pauses 500 ms. Row 0 is passed to the host as it is.
void wipeScreen(HostServices& host);

}  // namespace vantrel
