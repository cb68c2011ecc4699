/*
 * Turns a hue family and a brightness into a palette index, and supplies repeatable noise to draw
 * with. The palette and the index functions share one layout, so they must change together: black
 * at 0, five pairs of dark tones at 1..10, then seven runs of 35 lit steps filling 11..255.
 * shade() picks between the lit and the dark index by an ordered threshold. For the noise, fbm()
 * sums octaves of value_noise(), which blends lattice values from hash01().
 */
#include "tools/forge/picture.h"

#include <algorithm>
#include <cmath>

namespace forge {

namespace {

struct Rgb {
  double r, g, b;
};

// The brightest colour of each hue family; darker steps scale toward 45 %.
constexpr std::array<Rgb, kHues> kHueTop{{
    {250, 250, 245},  // white
    {140, 200, 255},  // sky
    {255, 215, 90},   // gold
    {255, 120, 40},   // fire
    {120, 230, 110},  // green
    {225, 140, 255},  // violet
    {90, 235, 220},   // teal
}};

// Dark indices 1..10: two steps of five dim tones.
constexpr std::array<Rgb, 10> kDark{{
    {20, 20, 26},
    {44, 44, 52},  // grey
    {14, 22, 48},
    {30, 44, 88},  // blue
    {40, 16, 10},
    {80, 34, 18},  // ember
    {12, 34, 16},
    {26, 64, 30},  // green
    {34, 14, 44},
    {62, 30, 78},  // violet
}};

Palette make_palette() {
  Palette p{};
  auto put = [&](int i, Rgb c) {
    p[4 * i + 0] = static_cast<std::uint8_t>(c.b);
    p[4 * i + 1] = static_cast<std::uint8_t>(c.g);
    p[4 * i + 2] = static_cast<std::uint8_t>(c.r);
    p[4 * i + 3] = 0;
  };
  put(0, {0, 0, 0});
  for (int i = 0; i < 10; ++i) put(1 + i, kDark[i]);
  for (int h = 0; h < kHues; ++h)
    for (int s = 0; s < kHueSteps; ++s) {
      double k = 0.45 + 0.55 * s / (kHueSteps - 1);
      const Rgb& t = kHueTop[h];
      put(kFirstLit + h * kHueSteps + s, {t.r * k, t.g * k, t.b * k});
    }
  // Has to follow the hue loop, since it overwrites two of its entries: 160 is step 9 of green (11
  // + 4 * 35 + 9) and 255 is the last step of teal.
  for (std::uint8_t grey : {kTextRule, kTextInk}) put(grey, {double(grey), double(grey), double(grey)});
  return p;
}

// Which pair of dark tones goes with each hue family.
constexpr std::array<int, kHues> kDarkPair{0, 1, 2, 2, 3, 4, 1};

}  // namespace

const Palette& palette() {
  static const Palette p = make_palette();
  return p;
}

std::uint8_t lit(Hue hue, double b) {
  int s = static_cast<int>(std::lround(std::clamp(b, 0.0, 1.0) * (kHueSteps - 1)));
  // Sky at 0.5 gives step 17 and index 11 + 35 + 17 = 63. Neither text grey is the first step of a
  // family, so stepping down below stays in the same hue.
  int index = kFirstLit + static_cast<int>(hue) * kHueSteps + s;
  // The text greys take the place of a step; the one below stands in.
  if (index == kTextRule || index == kTextInk) --index;
  return static_cast<std::uint8_t>(index);
}

std::uint8_t dark(Hue hue, double b) {
  return static_cast<std::uint8_t>(1 + 2 * kDarkPair[static_cast<int>(hue)] + (b > 0.5 ? 1 : 0));
}

double bayer(int x, int y) {
  static constexpr int m[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                  {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                  {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                  {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  // The half centres the thresholds between 1/128 and 127/128, so brightness 0 is dark and 1 is
  // lit at every pixel.
  return (m[y & 7][x & 7] + 0.5) / 64.0;
}

std::uint8_t shade(Hue hue, double b, int x, int y) { return b > bayer(x, y) ? lit(hue, b) : dark(hue, b); }

double Picture::lit_share() const {
  size_t n = std::count_if(px.begin(), px.end(), [](std::uint8_t c) { return c >= kFirstLit; });
  return static_cast<double>(n) / static_cast<double>(px.size());
}

double hash01(int x, int y, int seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xffffffu) / 16777216.0;
}

double value_noise(double x, double y, int period, int seed) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  auto cell = [&](int cx, int cy) {
    // The second modulo folds negative cells back: with period 4, cell -1 becomes 3. Cell 4
    // becomes 0, which makes opposite edges meet.
    return hash01(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
  };
  // Smoothstep weights keep the lattice from showing as creases.
  double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  double a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * sx;
  double b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

double fbm(double x, double y, int period, int seed, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x, y, period, seed + 17 * o);
    norm += amp;
    x *= 2;
    y *= 2;
    // Doubled along with the coordinates, so every octave repeats over the same stretch as the
    // first.
    period *= 2;
    amp *= 0.5;
  }
  return sum / norm;
}

}  // namespace forge
