// The thin layer over the console library: the colour adapter's text mode.
// Written text and formatted print share one cursor.
#pragma once

#include <cstdint>

namespace vorn::con {

void setvideomode(int mode);  // 3: 80-column colour text, cleared, cursor home
void settextrows(int rows);   // 25 or 50
void settextcolor(int colour);
void setbkcolor(int colour);
void outtext(const char* text);
// Formatted print at the cursor; conversions %d, %lu, %s, %02hx (and their
// plain relatives), line ends and scrolling.
void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void settextposition(int row, int column);  // both from 1
int videoconfig_adapter();                  // adapter class; 7 is super-VGA
constexpr int kSuperVga = 7;
constexpr int kVga = 3;
void delay(unsigned ms);  // busy wait, independent of the timer rate
// Returns when a key is pressed (not on a release or a prefix byte), with
// the key's make code.
uint8_t waitkey();
// Graphics output: a 640 x 480 picture of colour indices that the drawing
// calls paint (the show itself never draws there).
constexpr int kGraphicsWidth = 640, kGraphicsHeight = 480;
void setcolor(int colour);  // drawing colour for rectangle()
// Filled or outlined; both corners are inside it, in any order; clipped.
void rectangle(bool fill, int x1, int y1, int x2, int y2);
int graphics_pixel(int x, int y);  // what was drawn there, 0 if nothing

}  // namespace vorn::con
