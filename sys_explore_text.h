// Lines of text over a frame in vs, for the explorer's status line and its
// list of keys: a 5 x 7 font in cells of 6 x 8 pixels, upper case (lower
// case letters are drawn as capitals; characters it lacks as blanks).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vorn::explore {

constexpr int kCellWidth = 6, kCellHeight = 8;

// Paints `lines` from row `top` of vs down, each on a strip of `paper` one
// pixel wider than the text all round, the glyphs in `ink`. Rows beyond the
// shown 200 and columns beyond 320 are left alone.
void paint_text(int top, std::initializer_list<std::string_view> lines, uint8_t ink, uint8_t paper);

// The palette's brightest colour that the monochrome page shows lit (11 to
// 255) and its darkest that it shows dark (0 to 10), so that the text reads
// in both views.
uint8_t lit_ink();
uint8_t dark_paper();

}  // namespace vorn::explore
