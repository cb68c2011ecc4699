#include "host/console_view.h"

#include <algorithm>
#include <cstring>

#include "host/console_font.h"
#include "pc/text_console.h"

namespace host {
namespace {

// clang-format off
constexpr Rgb kTextColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// clang-format on

// The adapter's frame rate in text mode and its blink dividers.
constexpr int64_t kFrameHz = 70, kCursorFrames = 8, kCharacterFrames = 16;

}  // namespace

void take_console(pc::Machine& machine, ConsoleCells& out) {
  const pc::TextConsole& console = machine.console();
  std::memcpy(out.cells.data(), machine.real(pc::TextConsole::kPageAddress), out.cells.size());
  out.rows = console.rows();
  out.cursor_row = console.cursor_row();
  out.cursor_column = console.cursor_column();
}

Rgb text_colour(int number) { return kTextColours[number & 15]; }

Blink blink_at(int64_t host_ms) {
  const int64_t frame = host_ms * kFrameHz / 1000;
  return {(frame / kCursorFrames) % 2 == 0, (frame / kCharacterFrames) % 2 == 0};
}

void draw_console(const ConsoleCells& console, Blink blink, uint8_t* rgb) {
  constexpr int kColumns = ConsoleCells::kColumns, kStride = ConsoleCells::kWidth * 3;
  const int rows = std::clamp(console.rows, 1, ConsoleCells::kMaxRows);
  const int cell_height = ConsoleCells::kHeight / rows;  // 8, or 16 for 25 rows
  const int repeat = std::max(1, cell_height / 8);
  std::memset(rgb, 0, static_cast<size_t>(kStride) * ConsoleCells::kHeight);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t character = console.cells[(row * kColumns + column) * 2];
      const uint8_t attribute = console.cells[(row * kColumns + column) * 2 + 1];
      const Rgb bg = text_colour((attribute >> 4) & 7);
      const Rgb fg = (attribute & 0x80) && !blink.characters ? bg : text_colour(attribute & 15);
      const bool cursor = blink.cursor && row == console.cursor_row && column == console.cursor_column;
      const uint8_t* glyph = console_glyph(character);
      for (int line = 0; line < cell_height; ++line) {
        uint8_t bits = glyph[line / repeat];
        if (cursor && line >= cell_height - 2) bits = 0xFF;
        uint8_t* out = rgb + static_cast<size_t>(row * cell_height + line) * kStride + column * 8 * 3;
        for (int x = 0; x < 8; ++x, out += 3) {
          const Rgb& c = bits & (0x80 >> x) ? fg : bg;
          out[0] = c.r, out[1] = c.g, out[2] = c.b;
        }
      }
    }
}

}  // namespace host
