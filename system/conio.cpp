// The console library over the emulated colour adapter: one cursor and one
// pair of colours for written text and formatted print alike.
#include "system/conio.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/text_console.h"

namespace vorn::con {
namespace {

struct State {
  uint8_t foreground = 7;
  uint8_t background = 0;
  int drawing_colour = 15;
  uint8_t attribute() const { return static_cast<uint8_t>((background & 0x0F) << 4 | (foreground & 0x0F)); }
};
State g_state;

pc::TextConsole& screen() { return pc::machine().console(); }

}  // namespace

void setvideomode(int mode) {
  screen().set_mode(mode);
  pc::machine().delivery_point();
}

void settextrows(int rows) { screen().set_rows(rows); }
void settextcolor(int colour) { g_state.foreground = static_cast<uint8_t>(colour & 0x0F); }
void setbkcolor(int colour) { g_state.background = static_cast<uint8_t>(colour & 0x07); }

void outtext(const char* text) {
  for (; *text; ++text) screen().write(static_cast<uint8_t>(*text), g_state.attribute());
}

void printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    outtext(text.data());
  }
  va_end(again);
}

void settextposition(int row, int column) { screen().set_cursor(row - 1, column - 1); }

int videoconfig_adapter() { return pc::machine().config().svga ? kSuperVga : kVga; }

void delay(unsigned ms) { pc::machine().wait_ms(ms); }

uint8_t waitkey() {
  // A key is pressed when a make code arrives; the keyboard handler the show
  // installs keeps every byte from the BIOS buffer, so watch the interface.
  pc::Keyboard& keyboard = pc::machine().keyboard();
  const uint64_t seen = keyboard.makes_taken();
  for (;;) {
    pc::machine().wait_ms(10);
    if (keyboard.makes_taken() != seen) return keyboard.last_make_taken();
  }
}

namespace {

std::vector<uint8_t>& graphics() {
  static std::vector<uint8_t> picture(kGraphicsWidth * kGraphicsHeight, 0);
  return picture;
}

void plot(int x, int y) {
  if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight) return;
  graphics()[static_cast<size_t>(y * kGraphicsWidth + x)] = static_cast<uint8_t>(g_state.drawing_colour);
}

}  // namespace

void setcolor(int colour) { g_state.drawing_colour = colour; }

void rectangle(bool fill, int x1, int y1, int x2, int y2) {
  auto [left, right] = std::minmax(x1, x2);
  auto [top, bottom] = std::minmax(y1, y2);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (fill || y == top || y == bottom || x == left || x == right) plot(x, y);
}

int graphics_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight) return 0;
  return graphics()[static_cast<size_t>(y * kGraphicsWidth + x)];
}

}  // namespace vorn::con
