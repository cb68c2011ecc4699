// Where the window puts its two monitors: the monochrome one at its shown
// shape, as large as the window allows, and beside it on the right the
// colour console at a whole multiple of its 640 x 400 pixels, so that its
// 8 x 8 glyphs stay crisp. Both are centred in the window as a pair.
#pragma once

namespace host {

struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};

struct Layout {
  Rect monitor;
  Rect console;  // empty without the console
  int console_scale = 0;
  bool operator==(const Layout&) const = default;
};

// The monitor's picture at 4:3 alone, for a desktop whose usable area is
// w x h: the largest 4:3 size within 90 % of it, at most 960 x 720 and at
// least 320 x 240.
Size window_size(int usable_width, int usable_height);
// The window's first size for a monitor of shape `aspect` (width over
// height), with the console beside it or not: the monitor at most 720 high
// and 960 wide (1485 for the wide picture area), the console once its size;
// within 90 % of the usable area where the console leaves room.
Size window_size(int usable_width, int usable_height, double aspect, bool console);

// The two monitors in a window of w x h pixels. The console's multiple is
// the largest one that leaves the monitor at least the console's height,
// and at least 1.
Layout window_layout(int width, int height, double aspect, bool console);

}  // namespace host
