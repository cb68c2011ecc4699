// The colour adapter's text screen as the window draws it: 80 columns by 50
// rows of 8 x 8 glyphs from the console font, 640 x 400 pixels, in the text
// mode's sixteen colours and with its cursor, as the colour monitor showed
// it beside the monochrome one. A 25-row screen is drawn with each glyph
// line twice, so it fills the same area.
//
// The screen is copied on the show's thread (take_console) and drawn on the
// presenter's, so the presenter never reads memory the show writes.
#pragma once

#include <array>
#include <cstdint>

#include "host/monitor.h"
#include "pc/machine.h"

namespace host {

struct ConsoleCells {
  static constexpr int kColumns = 80, kMaxRows = 50;
  static constexpr int kWidth = kColumns * 8, kHeight = kMaxRows * 8;  // pixels
  // Character and attribute of every cell, row by row, as the adapter holds them.
  std::array<uint8_t, kColumns * kMaxRows * 2> cells{};
  int rows = 25;
  int cursor_row = 0, cursor_column = 0;
};

void take_console(pc::Machine& machine, ConsoleCells& out);

// The text mode's colour `number` (0 to 15: the CGA colours, brown for 6).
Rgb text_colour(int number);

// How the cursor and blinking characters look at a moment of host time:
// the adapter blinks its cursor every 8 and its blinking characters every
// 16 frames of its 70 Hz.
struct Blink {
  bool cursor, characters;
};
Blink blink_at(int64_t host_ms);

// Draws the screen into `rgb`, kWidth x kHeight rgb triples. Attribute bit
// 7 blinks the character, bits 4 to 6 are the background and 0 to 3 the
// foreground; the cursor is the bottom two lines of its cell in the cell's
// foreground colour.
void draw_console(const ConsoleCells& console, Blink blink, uint8_t* rgb);

}  // namespace host
