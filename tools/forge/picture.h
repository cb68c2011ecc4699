// Pictures of colour indices, the shared palette and the one-bit shading rules.
//
// The display lights every pixel whose colour index is above 10, so shading is
// done by ordered dithering between a dark index (1..10) and a lit one (11..255);
// the palette gives both a colour for viewers that show the files in colour.
// Index 0 is kept for "transparent" in textures and "black" in text pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace forge {

// Hue families of the lit part of the palette: 35 brightness steps each.
enum class Hue : int { white, sky, gold, fire, green, violet, teal };
constexpr int kHues = 7;
constexpr int kHueSteps = 35;
constexpr std::uint8_t kFirstLit = 11;  // the display's threshold: 0..10 dark
// The grey levels of the text pictures (greymaps: 0 black ground, a rule of
// 160, letters of 255). The palette keeps these two as the same greys, so
// captions read as light on dark in colour too; the hue families step
// around them.
constexpr std::uint8_t kTextRule = 160, kTextInk = 255;

// Palette entries as blue, green, red, reserved (the bitmap colour table order).
using Palette = std::array<std::uint8_t, 1024>;
const Palette& palette();

// A lit index of the family at brightness b (0..1), and its dark partner.
std::uint8_t lit(Hue hue, double b);
std::uint8_t dark(Hue hue, double b = 0.5);
// Ordered 8x8 dither: lit where b exceeds the threshold at (x, y).
double bayer(int x, int y);
std::uint8_t shade(Hue hue, double b, int x, int y);

// A picture of w x h colour indices, row-major.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  Picture(int width, int height, std::uint8_t fill = 0)
      : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill) {}
  std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
  std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  // Wrapping access, for patterns that tile.
  std::uint8_t& wrap(int x, int y) { return at(((x % w) + w) % w, ((y % h) + h) % h); }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  void set(int x, int y, std::uint8_t c) {
    if (inside(x, y)) at(x, y) = c;
  }
  double lit_share() const;
};

// Deterministic noise that tiles with the given period (in lattice cells).
double hash01(int x, int y, int seed);
double value_noise(double x, double y, int period, int seed);
// Sum of octaves, 0..1, tiling over `period` cells at the first octave.
double fbm(double x, double y, int period, int seed, int octaves = 4);

}  // namespace forge
