// The pictures of every texture set, painted by code for a one-bit display:
// dithered shading, outlines and patterns, with colours for the colour view.
#include "tools/forge/textures.h"

#include <cmath>
#include <functional>

#include "tools/forge/font.h"

namespace forge {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int N = 128;

using Shader = std::function<std::uint8_t(int u, int v)>;

Picture paint(const Shader& f) {
  Picture p(N, N);
  for (int v = 0; v < N; ++v)
    for (int u = 0; u < N; ++u) p.at(u, v) = f(u, v);
  return p;
}

// Dithering on fat pixels of 8 x 8 texels: most polygons show a texel smaller
// than a screen pixel, and a finer pattern would break up into noise there.
// Whatever is seen from afar is painted in solid areas and outlines instead.
constexpr int kGrain = 8;
std::uint8_t fat(Hue hue, double b, int u, int v) { return shade(hue, b, u / kGrain, v / kGrain); }

// Brightness field, dithered in one hue; the brightness is taken at the centre
// of each fat pixel so that every fat pixel is one colour.
Picture field(Hue hue, const std::function<double(int, int)>& b) {
  return paint([&](int u, int v) {
    int cu = u / kGrain * kGrain + kGrain / 2, cv = v / kGrain * kGrain + kGrain / 2;
    return fat(hue, b(cu, cv), u, v);
  });
}

double tile_noise(int u, int v, int cells, int seed, int oct = 2) {
  return fbm(u * cells / double(N), v * cells / double(N), cells, seed, oct);
}

void outline(Picture& p, std::uint8_t c, int width = 2) {
  for (int v = 0; v < N; ++v)
    for (int u = 0; u < N; ++u)
      if (u < width || v < width || u >= N - width || v >= N - width) p.at(u, v) = c;
}

void rect(Picture& p, int x0, int y0, int x1, int y1, std::uint8_t c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) p.set(x, y, c);
}

void disc(Picture& p, double cx, double cy, double r, std::uint8_t c) {
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) p.at(x, y) = c;
}

// Centred words in up to three lines, on whatever the picture holds.
void words(Picture& p, const std::vector<std::string>& lines, int px, std::uint8_t ink, std::uint8_t halo = 0) {
  std::vector<Mask> ms;
  int total = 0;
  for (const std::string& l : lines) {
    double sx = 1.0;
    Mask m = sans_bold().render(l, px, sx);
    while (m.w > N - 6 && sx > 0.4) m = sans_bold().render(l, px, sx -= 0.05);
    total += m.h;
    ms.push_back(std::move(m));
  }
  int y = (N - total) / 2;
  for (const Mask& m : ms) {
    int x = (N - m.w) / 2;
    if (halo)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) draw_mask(p, m, x + dx, y + dy, halo);
    draw_mask(p, m, x, y, ink);
    y += m.h;
  }
}

// --- section 1: machine parts, grids and signal lights -------------------------

std::vector<Picture> opening_set() {
  using namespace opening;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[circuit] = paint([](int u, int v) {
    // Thick traces between square pads on a dark board.
    bool trace =
        (u % 32 >= 12 && u % 32 < 16 && (v / 32) % 2 == 0) || (v % 32 >= 20 && v % 32 < 24 && (u / 32) % 2 == 1);
    bool pad = u % 32 >= 8 && u % 32 < 20 && v % 32 >= 16 && v % 32 < 28;
    if (pad || trace) return lit(Hue::teal, 0.9);
    return fat(Hue::teal, 0.15 + 0.2 * tile_noise(u, v, 4, 3), u, v);
  });
  t[lattice] = paint([](int u, int v) {
    if (u % 32 < 4 || v % 32 < 4) return lit(Hue::teal, 1.0);
    return dark(Hue::sky, 0.2);
  });
  t[chevrons] = paint([](int u, int v) {
    int d = (u + std::abs(v - 64)) % 32;
    return d < 16 ? lit(Hue::gold, 0.9) : dark(Hue::white, 0.2);
  });
  t[metal] = paint([](int u, int v) {
    // Riveted plates: lit metal, dark seams, dark rivets in the corners.
    if (u % 64 < 4 || v % 64 < 4) return dark(Hue::white, 0.3);
    int x = u % 64, y = v % 64;
    for (int cx : {12, 52})
      for (int cy : {12, 52})
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 20) return dark(Hue::white, 0.1);
    return lit(Hue::white, 0.55 + 0.1 * ((u / 64 + v / 64) % 2));
  });
  t[logo] = paint([](int u, int v) { return fat(Hue::sky, 0.12 + v / 900.0, u, v); });
  words(t[logo], {"VORN"}, 40, lit(Hue::white, 1.0), lit(Hue::sky, 0.5));
  outline(t[logo], lit(Hue::sky, 0.8));
  t[cone] = paint([](int u, int v) {
    double r = std::hypot(u - 63.5, v - 63.5);
    if (r > 60) return dark(Hue::white, 0.2);
    if (r < 14) return lit(Hue::white, 0.8);
    return int(r / 8) % 2 ? lit(Hue::white, 0.7) : dark(Hue::white, 0.3);
  });
  t[checker] =
      paint([](int u, int v) { return ((u / 32 + v / 32) % 2) ? lit(Hue::white, 0.95) : dark(Hue::white, 0.3); });
  t[stone] = field(Hue::white, [](int u, int v) { return 0.2 + 0.6 * tile_noise(u, v, 8, 11); });
  t[arrow] = paint([](int u, int v) {
    int x = std::abs(u - 64);
    bool in = (v > 20 && v < 64 && x < v - 20) || (v >= 64 && v < 110 && x < 16);
    return in ? lit(Hue::gold, 1.0) : fat(Hue::sky, 0.15, u, v);
  });
  t[stars] = paint([](int u, int v) {
    bool star = hash01(u / 8, v / 8, 9) > 0.8 && u % 8 > 2 && u % 8 < 6 && v % 8 > 2 && v % 8 < 6;
    return star ? lit(Hue::white, 1.0) : dark(Hue::sky, 0.2);
  });
  for (int f = 0; f < 4; ++f)
    t[eq0 + f] = paint([f](int u, int v) {
      int bar = u / 16;
      double level = 0.2 + 0.75 * hash01(bar, f, 21);
      bool on = (N - v) < level * N && v % 8 < 6 && u % 16 > 2;
      return on ? lit(v < 40 ? Hue::fire : Hue::green, 0.9) : dark(Hue::white, 0.2);
    });
  t[rings] = paint([](int u, int v) {
    double r = std::hypot(u - 64, v - 64);
    return int(r / 8) % 2 ? lit(Hue::violet, 0.9) : dark(Hue::violet, 0.3);
  });
  t[glow] = Picture(N, N, lit(Hue::white, 1.0));
  t[hazard] = paint([](int u, int v) { return ((u + v) / 16) % 2 ? lit(Hue::fire, 0.9) : dark(Hue::white, 0.1); });
  return t;
}

// --- section 2: a lounge of wood, fabric, brass and records ---------------------

std::vector<Picture> lounge_set() {
  using namespace lounge;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[wood] = paint([](int u, int v) {
    // Dark panelling: a lit rail across the middle, lit beads between panels.
    if (v >= 56 && v < 64) return lit(Hue::gold, 0.9);
    if (u % 64 < 4) return lit(Hue::gold, 0.6);
    if (v % 64 >= 12 && v % 64 < 16 && u % 64 >= 12 && u % 64 < 52) return lit(Hue::gold, 0.5);
    return dark(Hue::gold, u % 64 < 32 ? 0.3 : 0.7);
  });
  t[carpet] = paint([](int u, int v) {
    int d = std::abs(u % 32 - 16) + std::abs(v % 32 - 16);
    if (d >= 11 && d <= 14) return lit(Hue::fire, 0.9);
    return d < 6 ? lit(Hue::violet, 0.7) : dark(Hue::violet, 0.3);
  });
  t[wallpaper] = paint([](int u, int v) {
    // Dark red paper with rows of gold lozenges.
    int d = std::abs(u % 32 - 16) + std::abs(v % 32 - 16);
    if (d < 7) return lit(Hue::gold, 1.0);
    if (d >= 10 && d < 12) return lit(Hue::fire, 0.6);
    return dark(Hue::fire, 0.3);
  });
  t[tiles] = paint([](int u, int v) {
    if (u % 64 == 0 || v % 64 == 0) return dark(Hue::white, 0.2);
    return ((u / 64 + v / 64) % 2) ? lit(Hue::white, 0.95) : dark(Hue::white, 0.1);
  });
  t[keys] = paint([](int u, int v) {
    int k = u % 18;
    int octave = (u / 18) % 7;
    bool black = v < 76 && k > 12 && octave != 2 && octave != 6;
    bool blackl = v < 76 && k < 4 && octave != 3 && octave != 0;
    if (black || blackl) return dark(Hue::white, 0.1);
    if (k == 0) return dark(Hue::white, 0.6);
    return lit(Hue::white, 0.95);
  });
  t[record] = paint([](int u, int v) {
    double r = std::hypot(u - 63.5, v - 63.5);
    if (r > 63) return std::uint8_t{0};
    if (r < 4) return dark(Hue::white, 0.1);
    if (r < 24) return (u < 64) == (v < 64) ? lit(Hue::gold, 0.9) : lit(Hue::fire, 0.9);
    return int(r) % 8 < 2 ? lit(Hue::white, 0.6) : dark(Hue::white, 0.1);
  });
  t[brick] = paint([](int u, int v) {
    // Dark red bricks in lit mortar.
    int row = v / 16, off = row % 2 ? 16 : 0;
    if (v % 16 < 3 || (u + off) % 32 < 3) return lit(Hue::white, 0.6);
    return dark(Hue::fire, hash01((u + off) / 32, row, 4) > 0.5 ? 0.3 : 0.7);
  });
  t[curtain] = paint([](int u, int v) {
    // Velvet folds: a lit crest and a dark valley every 32 texels.
    int x = u % 32;
    if (x < 6) return lit(Hue::fire, 0.9);
    if (x < 12 && (v / 8) % 2 == 0) return lit(Hue::fire, 0.6);
    return dark(Hue::fire, x < 20 ? 0.7 : 0.3);
  });
  t[poster] = paint([](int u, int v) { return fat(Hue::violet, 0.15 + v / 400.0, u, v); });
  words(t[poster], {"JAZZ", "LOUNGE"}, 30, lit(Hue::gold, 1.0), dark(Hue::white, 0.1));
  outline(t[poster], lit(Hue::gold, 0.8), 3);
  t[glass] = paint([](int u, int v) {
    // A tall glass: bright rim and body, a dark band of drink, a cherry.
    if (u < 8 || u > 119 || v < 8) return lit(Hue::white, 1.0);
    if (v > 70) return std::hypot(u - 64, v - 96) < 14 ? lit(Hue::fire, 1.0) : dark(Hue::fire, 0.6);
    return u % 32 < 6 ? lit(Hue::teal, 1.0) : lit(Hue::teal, 0.6);
  });
  t[marble] = field(Hue::white, [](int u, int v) {
    double n = tile_noise(u, v, 4, 8);
    return 0.55 + 0.4 * std::sin((u + v) * 0.05 + n * 9);
  });
  t[lamp] = paint([](int, int v) {
    // A brass lamp column: lit, ringed with dark bands.
    return v % 32 < 5 ? dark(Hue::gold, 0.6) : lit(Hue::gold, 0.95 - (v % 32) / 100.0);
  });
  t[notes] = paint([](int u, int v) { return dark(Hue::violet, (u + v) % 64 < 32 ? 0.2 : 0.7); });
  for (int k = 0; k < 4; ++k) {
    int cx = 20 + 30 * k, cy = 70 + (k % 2 ? -20 : 10);
    disc(t[notes], cx, cy, 8, lit(Hue::gold, 1.0));
    rect(t[notes], cx + 6, cy - 40, cx + 9, cy, lit(Hue::gold, 1.0));
    rect(t[notes], cx + 6, cy - 40, cx + 18, cy - 34, lit(Hue::gold, 1.0));
  }
  t[painting] = paint([](int u, int v) {
    // An empty landscape: pale sky, a low sun, two hills and a lake.
    double hill1 = 70 + 14 * std::sin(u * 0.05), hill2 = 84 + 10 * std::sin(u * 0.08 + 2);
    if (std::hypot(u - 90, v - 40) < 12) return lit(Hue::gold, 1.0);
    if (v > 104) return (v / 4 + u / 16) % 3 ? lit(Hue::sky, 0.8) : dark(Hue::sky, 0.5);
    if (v > hill2) return dark(Hue::green, 0.7);
    if (v > hill1) return lit(Hue::green, 0.7);
    if (std::fabs(v - hill1) < 3) return dark(Hue::green, 0.3);
    return (v / 4) % 6 == 0 && u % 48 < 30 ? lit(Hue::white, 1.0) : lit(Hue::sky, 0.85);
  });
  t[portrait] = Picture(N, N, dark(Hue::violet, 0.7));
  disc(t[portrait], 64, 50, 26, lit(Hue::white, 0.9));
  disc(t[portrait], 54, 45, 4, dark(Hue::white, 0.1));
  disc(t[portrait], 74, 45, 4, dark(Hue::white, 0.1));
  rect(t[portrait], 52, 62, 76, 66, dark(Hue::white, 0.1));
  words(t[portrait], {"", "", "", "HOST"}, 18, lit(Hue::fire, 1.0));
  outline(t[portrait], lit(Hue::gold, 0.9), 6);
  t[mirror] = paint([](int u, int v) {
    bool seam = u % 16 < 2 || v % 16 < 2;
    return seam ? dark(Hue::white, 0.2)
                : (hash01(u / 16, v / 16, 3) > 0.45 ? lit(Hue::white, 0.9) : dark(Hue::sky, 0.6));
  });
  t[fabric] = paint([](int u, int v) {
    // Buttoned upholstery: lit cushions, dark seams, a dark button in each.
    if (u % 32 < 4 || v % 32 < 4) return dark(Hue::sky, 0.6);
    if (std::hypot(u % 32 - 18, v % 32 - 18) < 3) return dark(Hue::sky, 0.2);
    return lit(Hue::teal, 0.7);
  });
  t[ceiling] = paint([](int u, int v) {
    // A dark ceiling with one round lamp in each square.
    double r = std::hypot(u % 64 - 32, v % 64 - 32);
    if (r < 9) return lit(Hue::gold, 1.0);
    if (r < 12) return dark(Hue::gold, 0.7);
    return dark(Hue::white, 0.2);
  });
  t[neon] = paint([](int u, int v) { return dark(Hue::violet, (u ^ v) & 1 ? 0.2 : 0.7); });
  words(t[neon], {"OPEN", "ALL NIGHT"}, 24, lit(Hue::violet, 1.0), lit(Hue::violet, 0.4));
  return t;
}

// --- section 3: flames, embers and hot stone -----------------------------------

std::vector<Picture> fire_set() {
  using namespace fire;
  std::vector<Picture> t(kCount, Picture(N, N));
  // Flame frames: tongues rising through the picture, one phase per frame:
  // a white-hot core, a lit body, a dark rim; transparent above the tongues.
  for (int f = 0; f < 6; ++f)
    t[flame0 + f] = paint([f](int u, int v) {
      double phase = f * 2 * kPi / 6;
      double tongue = 0.5 + 0.5 * std::sin(u * 2 * kPi / 43 + phase) * std::sin(u * 2 * kPi / 128 * 3 - phase * 2);
      double flicker = tile_noise(u, v + f * 21, 4, 31) - 0.5;
      double top = 118 - 96 * tongue + 14 * flicker;
      if (v < top) return std::uint8_t{0};
      double depth = (v - top) / std::max(8.0, 128 - top);
      if (depth < 0.08) return dark(Hue::fire, 0.6);
      return depth > 0.55 ? lit(Hue::gold, 1.0) : lit(Hue::fire, 0.9);
    });
  for (int f = 0; f < 4; ++f)
    t[coal0 + f] = paint([f](int u, int v) {
      // Lumps of coal with glowing seams; the glow moves from seam to seam.
      double n = tile_noise(u, v, 4, 41);
      bool crack = std::fabs(n - 0.5) < 0.05;
      bool warm = std::fabs(n - 0.3 - 0.1 * f) < 0.05;
      if (crack) return lit(Hue::gold, 1.0);
      return warm ? lit(Hue::fire, 0.7) : dark(Hue::fire, 0.3);
    });
  t[lava] = paint([](int u, int v) {
    double n = tile_noise(u, v, 4, 51);
    if (std::fabs(n - 0.5) < 0.07) return lit(Hue::gold, 1.0);
    return n > 0.5 ? lit(Hue::fire, 0.7) : dark(Hue::fire, 0.2);
  });
  t[ash] = paint([](int u, int v) {
    // Dark flagstones of a walkway, each with a lit edge toward the fire.
    if (v % 32 < 4) return lit(Hue::fire, 0.6);
    if (u % 64 < 4) return dark(Hue::white, 0.6);
    return dark(Hue::white, 0.2);
  });
  t[wall] = paint([](int u, int v) {
    // Soot-black bricks; the mortar glows with the heat.
    int row = v / 32, off = row % 2 ? 32 : 0;
    if (v % 32 < 4 || (u + off) % 64 < 4) return lit(Hue::fire, 0.8);
    return dark(Hue::white, hash01((u + off) / 64, row, 53) > 0.5 ? 0.2 : 0.7);
  });
  t[grate] = paint([](int u, int v) {
    if (u % 16 < 4 || v % 64 < 4) return lit(Hue::white, 0.5);
    return std::uint8_t{0};
  });
  t[sparks] = paint([](int u, int v) {
    // One ember: a white-hot core in an orange glow, nothing around it.
    double r = std::hypot(u - 63.5, v - 63.5);
    if (r > 60) return std::uint8_t{0};
    return r < 30 ? lit(Hue::gold, 1.0) : lit(Hue::fire, 0.8);
  });
  t[sign] = Picture(N, N, dark(Hue::fire, 0.2));
  words(t[sign], {"FIRE", "WALK"}, 34, lit(Hue::gold, 1.0), dark(Hue::fire, 0.2));
  outline(t[sign], lit(Hue::fire, 0.9), 3);
  return t;
}

// --- section 4: a bright world above the clouds --------------------------------

std::vector<Picture> sky_set() {
  using namespace sky;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[clouds] = paint([](int u, int v) {
    // Heaps of cloud: solid white with a dark rim, dark sky in the gaps.
    double n = tile_noise(u, v, 4, 71);
    if (n > 0.5) return lit(Hue::white, n > 0.6 ? 1.0 : 0.85);
    return n > 0.45 ? dark(Hue::sky, 0.2) : dark(Hue::sky, 0.7);
  });
  t[heaven] = paint([](int u, int v) {
    // Open sky, lit all over; in colour, pale clouds drift across the blue.
    double n = tile_noise(u, v, 2, 72);
    return n > 0.55 ? lit(Hue::white, 0.95) : lit(Hue::sky, 0.9 - v / 600.0);
  });
  t[grass] = paint([](int u, int v) {
    // Fields seen from above: meadows and ploughed strips, dark hedges between.
    if (u % 64 < 4 || v % 64 < 4) return dark(Hue::green, 0.3);
    bool ploughed = (u / 64 + v / 64) % 2;
    if (ploughed) return (v % 16 < 8) ? lit(Hue::green, 0.6) : dark(Hue::green, 0.7);
    return lit(Hue::green, 0.9);
  });
  t[marble] = paint([](int u, int v) {
    // White marble with thin dark veins.
    double n = tile_noise(u, v, 4, 75);
    double vein = std::fabs(std::sin((u * 0.6 + v) * 0.04 + n * 7));
    return vein < 0.06 ? dark(Hue::white, 0.4) : lit(Hue::white, 0.9);
  });
  t[column] = paint([](int u, int v) {
    // A fluted column: lit stone, dark flutes, a dark ring at the top.
    if (v < 6) return dark(Hue::white, 0.3);
    return u % 21 < 4 ? dark(Hue::white, 0.5) : lit(Hue::white, 0.85);
  });
  t[sun] = paint([](int u, int v) {
    double x = u - 63.5, y = v - 63.5, r = std::hypot(x, y);
    if (r < 30) return lit(Hue::gold, 1.0);
    double ray = std::sin(std::atan2(y, x) * 12);
    if (r < 62 && ray > 0.3) return lit(Hue::gold, 0.8);
    return r < 63 ? dark(Hue::gold, 0.6) : std::uint8_t{0};
  });
  t[rainbow] = paint([](int, int v) {
    static const Hue band[] = {Hue::fire, Hue::gold, Hue::green, Hue::teal, Hue::sky, Hue::violet};
    int b = v / 21;
    return v % 21 < 2 ? dark(Hue::white, 0.4) : lit(band[std::min(b, 5)], 0.9);
  });
  t[water] = paint([](int u, int v) {
    double w = std::sin(v * 0.2 + 2 * std::sin(u * 2 * kPi / 64));
    return w > 0.5 ? lit(Hue::white, 0.9) : (w > -0.3 ? lit(Hue::sky, 0.6) : dark(Hue::sky, 0.7));
  });
  t[path] = paint([](int u, int v) {
    // Flagstones: squares of 32 in staggered rows, with dark joints.
    int row = v / 32, x = (u + (row % 2) * 16) % 32;
    if (x < 4 || v % 32 < 4) return dark(Hue::white, 0.3);
    return lit(Hue::gold, 0.6 + 0.3 * hash01((u + (row % 2) * 16) / 32, row, 76));
  });
  t[roof] = paint([](int u, int v) {
    int row = v / 16, x = (u + (row % 2) * 8) % 16;
    double y = (v % 16) / 16.0;
    return (x == 0 || y > 0.85) ? dark(Hue::fire, 0.5) : fat(Hue::fire, 0.9 - 0.5 * y, u, v);
  });
  t[gold] = paint([](int u, int v) {
    // Gold leaf with dark rings stamped in a grid.
    double x = (u % 32) - 16, y = (v % 32) - 16;
    bool ring = std::fabs(std::hypot(x, y) - 10) < 2.5;
    return ring ? dark(Hue::gold, 0.4) : lit(Hue::gold, 0.9);
  });
  t[puff] = paint([](int u, int v) {
    // A puff of cloud: white, with a dark rim so it shows against the sky.
    double x = (u - 64) / 64.0, y = (v - 72) / 56.0;
    double n = tile_noise(u, v, 4, 77);
    double d = x * x + y * y * 1.6 - 0.5 * n;
    if (d > 0.55) return std::uint8_t{0};
    if (d > 0.42) return dark(Hue::sky, 0.3);
    return lit(Hue::white, d < 0.1 ? 1.0 : 0.85);
  });
  t[leaves] = paint([](int u, int v) {
    double n = tile_noise(u, v, 4, 78);
    double edge = std::hypot(u - 64, v - 64) / 64;
    if (n < 0.38 + 0.3 * edge) return std::uint8_t{0};
    return n > 0.6 ? lit(Hue::green, 0.9) : fat(Hue::green, 0.45, u, v);
  });
  t[arch] = paint([](int u, int v) {
    double x = std::fabs(u - 64), y = v - 50;
    bool open = (v > 50 && x < 36) || (v <= 50 && std::hypot(x, y) < 36);
    return open ? std::uint8_t{0} : fat(Hue::white, 0.8 - 0.2 * (v % 16 < 2), u, v);
  });
  for (int f = 0; f < 4; ++f)
    t[fall0 + f] = paint([f](int u, int v) {
      // Falling streaks, each column at its own offset; four frames step them down.
      int col = u / 8;
      int y = (v - f * 8 + static_cast<int>(hash01(col, 0, 79) * 128)) & 127;
      if (u % 8 < 2) return dark(Hue::sky, 0.6);
      return y % 32 < 20 ? lit(Hue::white, 0.95) : lit(Hue::sky, 0.7);
    });
  t[crystal] = paint([](int u, int v) {
    int d = (std::abs(u - 64) + std::abs(v - 64));
    return d > 63 ? std::uint8_t{0} : (d % 16 < 2 ? lit(Hue::teal, 1.0) : fat(Hue::teal, 0.9 - d / 90.0, u, v));
  });
  t[stars] = paint([](int u, int v) {
    // Few stars, each a block large enough to stay visible far away.
    bool star = hash01(u / 32, v / 32, 80) > 0.5 && u % 32 >= 10 && u % 32 < 22 && v % 32 >= 10 && v % 32 < 22;
    return star ? lit(Hue::white, 1.0) : dark(Hue::violet, 0.3);
  });
  t[sign] = paint([](int u, int v) { return fat(Hue::sky, 0.85 - v / 600.0, u, v); });
  words(t[sign], {"THIS", "WAY"}, 34, dark(Hue::sky, 0.7), lit(Hue::white, 1.0));
  outline(t[sign], dark(Hue::sky, 0.7), 3);
  t[feather] = paint([](int u, int v) {
    // A white feather with a dark outline, dark barbs and a gold shaft.
    double x = std::fabs(u - 64.0), half = 44 * std::sin((v + 1) * kPi / 129);
    if (x < 3) return lit(Hue::gold, 0.9);
    if (x > half) return std::uint8_t{0};
    if (x > half - 5) return dark(Hue::white, 0.2);
    return (static_cast<int>(v + x * 0.6) % 16 < 3) ? dark(Hue::white, 0.5) : lit(Hue::white, 0.95);
  });
  t[dusk] = paint([](int u, int v) {
    // Evening sky low over the clouds: lit, with long dark streaks of cloud.
    double n = tile_noise(u, v, 2, 81);
    return v % 64 < 6 && n > 0.4 ? dark(Hue::violet, 0.7) : lit(Hue::fire, 0.6 + 0.3 * n);
  });
  t[sail] = paint([](int u, int v) {
    // A sail: bellied white cloth, dark hem and seams, cut away above the curve.
    double top = 10 + 18 * std::sin(u * kPi / 128);
    if (v < 28 - top + 10) return std::uint8_t{0};
    if (u < 6 || u > 121 || v > 121 || v < 28 - top + 16) return dark(Hue::white, 0.3);
    return (u % 42 < 3) ? dark(Hue::white, 0.6) : lit(Hue::white, 0.95);
  });
  t[wave] = paint([](int u, int v) {
    double h = 64 + 20 * std::sin(u * 2 * kPi / 128);
    return v > h ? fat(Hue::sky, 0.9 - (v - h) / 140.0, u, v) : lit(Hue::white, 0.85);
  });
  return t;
}

// --- section 5: beach, palms and a sound system in the sun ----------------------

std::vector<Picture> beach_set() {
  using namespace beach;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[sand] = paint([](int u, int v) {
    // Sand in the sun: lit, with dark ripples left by the wind.
    double ripple = std::sin(v * 2 * kPi / 32 + 3 * tile_noise(u, v, 2, 91));
    return ripple > 0.85 ? dark(Hue::gold, 0.7) : lit(Hue::gold, 0.8);
  });
  for (int f = 0; f < 4; ++f)
    t[sea0 + f] = paint([f](int u, int v) {
      // Rollers: a white crest, a lit face, a dark trough; four frames move them.
      double w = std::sin((v + f * 8) * 2 * kPi / 32 + std::sin(u * 2 * kPi / 128) * 1.5);
      if (w > 0.8) return lit(Hue::white, 1.0);
      return w > 0.0 ? lit(Hue::teal, 0.7) : dark(Hue::sky, 0.7);
    });
  t[trunk] = paint([](int u, int v) {
    // A palm trunk: lit bark with dark rings.
    return v % 16 < 4 ? dark(Hue::gold, 0.6) : lit(Hue::gold, 0.6 + 0.2 * (u > 64));
  });
  t[palm] = paint([](int u, int v) {
    double x = u - 64, y = v;
    double spine = std::fabs(x) < 3 ? 1 : 0;
    bool leaf = std::fabs(x) < 60 * std::sin(y * kPi / 128) && int(std::fabs(x) + y * 0.6) % 10 > 2;
    if (spine) return lit(Hue::green, 0.6);
    if (!leaf) return std::uint8_t{0};
    return static_cast<int>(std::fabs(x) + y * 0.6) % 10 == 3 ? dark(Hue::green, 0.6) : lit(Hue::green, 0.8);
  });
  t[stripes] = paint([](int, int v) {
    static const Hue band[] = {Hue::fire, Hue::gold, Hue::green};
    return v % 43 < 3 ? dark(Hue::white, 0.2) : lit(band[v / 43 % 3], 0.9);
  });
  t[hut] = paint([](int u, int) {
    // Bamboo: lit canes with dark joins.
    return u % 16 < 3 ? dark(Hue::gold, 0.6) : lit(Hue::gold, 0.7);
  });
  t[sun] = paint([](int u, int v) {
    double r = std::hypot(u - 63.5, v - 63.5);
    if (r > 63) return std::uint8_t{0};
    return int(v / 10) % 2 && r > 30 ? dark(Hue::fire, 0.5) : lit(r < 40 ? Hue::gold : Hue::fire, 1.0);
  });
  t[speaker] = paint([](int u, int v) {
    // A speaker cabinet: dark, with a big and a small cone in lit rings.
    double r1 = std::hypot(u - 64, v - 44), r2 = std::hypot(u - 64, v - 100);
    if (u < 6 || u > 121 || v < 6 || v > 121) return lit(Hue::white, 0.6);
    if (r1 < 34) return static_cast<int>(r1) % 10 < 3 ? lit(Hue::white, 0.8) : dark(Hue::white, 0.1);
    if (r2 < 18) return static_cast<int>(r2) % 8 < 3 ? lit(Hue::white, 0.8) : dark(Hue::white, 0.1);
    return dark(Hue::white, 0.4);
  });
  t[blue] = paint([](int u, int v) {
    // A hot sky: lit all over, with wisps of white in the colour view.
    double n = tile_noise(u, v, 2, 93);
    return n > 0.6 ? lit(Hue::white, 1.0) : lit(Hue::sky, 0.95 - v / 500.0);
  });
  t[hammock] = paint([](int u, int v) {
    if ((u + v) % 12 < 2 || (u - v + 128) % 12 < 2) return lit(Hue::fire, 0.8);
    return std::uint8_t{0};
  });
  return t;
}

// --- section 6: the closing credits, written on plates --------------------------

std::vector<Picture> credits_set() {
  using namespace credits;
  std::vector<Picture> t(kCount, Picture(N, N));
  auto plate = [](std::vector<std::string> lines, int px) {
    Picture p(N, N, dark(Hue::violet, 0.2));
    words(p, lines, px, lit(Hue::white, 1.0), dark(Hue::violet, 0.8));
    outline(p, lit(Hue::violet, 0.7), 4);
    return p;
  };
  t[title] = plate({"VORN"}, 40);
  t[line1] = plate({"a real-time", "3D show"}, 20);
  t[line2] = plate({"made by", "the Vorn", "port team"}, 18);
  t[line3] = plate({"engine:", "textures in", "one bit"}, 18);
  t[line4] = plate({"music:", "six modules", "by our forge"}, 17);
  t[line5] = plate({"every picture", "made by", "code"}, 17);
  t[line6] = plate({"no pixels", "were drawn", "by hand"}, 17);
  t[line7] = plate({"written for", "a green", "screen"}, 18);
  t[line8] = plate({"thank you", "for", "watching"}, 19);
  t[line9] = plate({"press", "ESC", "any time"}, 19);
  t[end] = plate({"THE", "END"}, 36);
  t[floor_grid] = paint([](int u, int v) {
    if (u % 32 < 2 || v % 32 < 2) return lit(Hue::violet, 0.8);
    return dark(Hue::violet, 0.2);
  });
  t[starfield] = paint([](int u, int v) {
    bool star = hash01(u / 8, v / 8, 99) > 0.8 && u % 8 > 2 && u % 8 < 6 && v % 8 > 2 && v % 8 < 6;
    return star ? lit(Hue::white, 1.0) : dark(Hue::sky, 0.2);
  });
  t[frame] = paint([](int u, int v) {
    bool edge = u < 8 || v < 8 || u > 119 || v > 119;
    return edge ? lit(Hue::gold, 0.8 + 0.2 * ((u + v) % 2)) : std::uint8_t{0};
  });
  return t;
}

}  // namespace

const std::vector<TextureSet>& texture_sets() {
  static const std::vector<TextureSet> sets = {
      {opening::kSet, "opening", opening_set()}, {lounge::kSet, "lounge", lounge_set()},
      {fire::kSet, "fire", fire_set()},          {sky::kSet, "sky", sky_set()},
      {beach::kSet, "beach", beach_set()},       {credits::kSet, "credits", credits_set()},
  };
  return sets;
}

}  // namespace forge
