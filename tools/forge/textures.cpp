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

// Brightness field, dithered in one hue.
Picture field(Hue hue, const std::function<double(int, int)>& b) {
  return paint([&](int u, int v) { return shade(hue, b(u, v), u, v); });
}

double tile_noise(int u, int v, int cells, int seed, int oct = 4) {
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
void words(Picture& p, const std::vector<std::string>& lines, int px, std::uint8_t ink,
           std::uint8_t halo = 0) {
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
    bool trace = (u % 32 == 6 && (v / 16) % 2 == 0) || (v % 32 == 20 && (u / 24) % 2 == 1) ||
                 ((u + v) % 64 == 0 && (u / 32) % 2 == 0);
    bool pad = (u % 32 >= 3 && u % 32 <= 9 && v % 32 >= 17 && v % 32 <= 23);
    if (pad || trace) return lit(Hue::teal, 0.9);
    return shade(Hue::teal, 0.18 + 0.2 * tile_noise(u, v, 8, 3), u, v);
  });
  t[lattice] = paint([](int u, int v) {
    if (u % 32 < 2 || v % 32 < 2) return lit(Hue::teal, 1.0);
    if (u % 8 == 0 && v % 8 == 0) return lit(Hue::teal, 0.6);
    return dark(Hue::sky, 0.2);
  });
  t[chevrons] = paint([](int u, int v) {
    int d = (u + std::abs(v - 64)) % 32;
    return d < 16 ? lit(Hue::gold, 0.9) : dark(Hue::white, 0.2);
  });
  t[metal] = field(Hue::white, [](int u, int v) {
    double b = 0.35 + 0.25 * std::sin(v * kPi / 128) + 0.15 * tile_noise(u, v, 16, 5);
    if ((u % 64 - 8) * (u % 64 - 8) + (v % 64 - 8) * (v % 64 - 8) < 9) b = 1;
    if (u % 64 == 0 || v % 64 == 0) b = 0;
    return b;
  });
  t[logo] = paint([](int u, int v) { return shade(Hue::sky, 0.12 + v / 900.0, u, v); });
  words(t[logo], {"VORN"}, 40, lit(Hue::white, 1.0), lit(Hue::sky, 0.5));
  outline(t[logo], lit(Hue::sky, 0.8));
  t[cone] = paint([](int u, int v) {
    double r = std::hypot(u - 63.5, v - 63.5);
    if (r > 62) return dark(Hue::white, 0.2);
    if (r < 12) return lit(Hue::white, 0.8);
    return shade(Hue::white, 0.25 + 0.5 * (0.5 + 0.5 * std::cos(r * 0.7)), u, v);
  });
  t[checker] = paint([](int u, int v) {
    return ((u / 32 + v / 32) % 2) ? lit(Hue::white, 0.95) : dark(Hue::white, 0.3);
  });
  t[stone] = field(Hue::white, [](int u, int v) { return 0.2 + 0.6 * tile_noise(u, v, 8, 11); });
  t[arrow] = paint([](int u, int v) {
    int x = std::abs(u - 64);
    bool in = (v > 20 && v < 64 && x < v - 20) || (v >= 64 && v < 110 && x < 16);
    return in ? lit(Hue::gold, 1.0) : shade(Hue::sky, 0.15, u, v);
  });
  t[stars] = paint([](int u, int v) {
    double h = hash01(u, v, 9);
    if (h > 0.985) return lit(Hue::white, 1.0);
    return dark(Hue::sky, h > 0.5 ? 0.7 : 0.2);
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
  t[hazard] = paint([](int u, int v) {
    return ((u + v) / 16) % 2 ? lit(Hue::fire, 0.9) : dark(Hue::white, 0.1);
  });
  return t;
}

// --- section 2: a lounge of wood, fabric, brass and records ---------------------

std::vector<Picture> lounge_set() {
  using namespace lounge;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[wood] = field(Hue::gold, [](int u, int v) {
    double grain = std::sin((u + 9 * tile_noise(u, v, 4, 2, 2)) * 0.35);
    double b = 0.35 + 0.22 * grain;
    if (u % 32 == 0) b = 0;
    return b;
  });
  t[carpet] = paint([](int u, int v) {
    int d = std::abs(u % 32 - 16) + std::abs(v % 32 - 16);
    if (d == 12 || d == 13) return lit(Hue::fire, 0.9);
    return shade(Hue::violet, d < 6 ? 0.7 : 0.25, u, v);
  });
  t[wallpaper] = paint([](int u, int v) {
    double x = (u % 32) - 16, y = (v % 32) - 16;
    double r = std::hypot(x, y);
    bool petal = std::fabs(std::sin(std::atan2(y, x) * 3)) * 12 > r;
    return petal ? lit(Hue::gold, 0.7) : shade(Hue::fire, 0.32, u, v);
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
    if (r < 3) return dark(Hue::white, 0.1);
    if (r < 22) return r < 20 && (u + v) % 9 < 4 ? lit(Hue::gold, 0.8) : lit(Hue::fire, 0.9);
    return int(r) % 3 == 0 ? lit(Hue::white, 0.6) : dark(Hue::white, 0.1);
  });
  t[brick] = paint([](int u, int v) {
    int row = v / 16, off = row % 2 ? 16 : 0;
    if (v % 16 < 2 || (u + off) % 32 < 2) return lit(Hue::white, 0.6);
    return shade(Hue::fire, 0.2 + 0.25 * tile_noise(u, v, 16, 4), u, v);
  });
  t[curtain] = field(Hue::fire, [](int u, int v) {
    return 0.3 + 0.35 * std::sin(u * 2 * kPi / 16) + v / 600.0;
  });
  t[poster] = paint([](int u, int v) { return shade(Hue::violet, 0.15 + v / 400.0, u, v); });
  words(t[poster], {"JAZZ", "LOUNGE"}, 30, lit(Hue::gold, 1.0), dark(Hue::white, 0.1));
  outline(t[poster], lit(Hue::gold, 0.8), 3);
  t[glass] = paint([](int u, int v) {
    if (u % 16 < 2 || v < 4) return lit(Hue::teal, 1.0);
    return (u + v) % 5 == 0 ? lit(Hue::teal, 0.6) : std::uint8_t{0};
  });
  t[marble] = field(Hue::white, [](int u, int v) {
    double n = tile_noise(u, v, 4, 8);
    return 0.55 + 0.4 * std::sin((u + v) * 0.05 + n * 9);
  });
  t[lamp] = field(Hue::gold, [](int u, int v) {
    return 1.0 - std::hypot(u - 64, v - 40) / 110.0;
  });
  t[notes] = paint([](int u, int v) { return dark(Hue::violet, (u + v) % 64 < 32 ? 0.2 : 0.7); });
  for (int k = 0; k < 4; ++k) {
    int cx = 20 + 30 * k, cy = 70 + (k % 2 ? -20 : 10);
    disc(t[notes], cx, cy, 8, lit(Hue::gold, 1.0));
    rect(t[notes], cx + 6, cy - 40, cx + 9, cy, lit(Hue::gold, 1.0));
    rect(t[notes], cx + 6, cy - 40, cx + 18, cy - 34, lit(Hue::gold, 1.0));
  }
  t[painting] = paint([](int u, int v) {
    double a = std::sin(u * 0.09) + std::cos(v * 0.07 + u * 0.02);
    return shade(a > 0.4 ? Hue::sky : Hue::teal, 0.3 + 0.3 * a, u, v);
  });
  outline(t[painting], lit(Hue::gold, 0.9), 6);
  t[portrait] = paint([](int u, int v) { return shade(Hue::gold, 0.2 + v / 500.0, u, v); });
  disc(t[portrait], 64, 50, 26, lit(Hue::white, 0.9));
  disc(t[portrait], 54, 45, 4, dark(Hue::white, 0.1));
  disc(t[portrait], 74, 45, 4, dark(Hue::white, 0.1));
  rect(t[portrait], 52, 62, 76, 66, dark(Hue::white, 0.1));
  words(t[portrait], {"", "", "", "HOST"}, 18, lit(Hue::fire, 1.0));
  outline(t[portrait], lit(Hue::gold, 0.9), 6);
  t[mirror] = paint([](int u, int v) {
    bool facet = u % 16 == 0 || v % 16 == 0;
    return facet ? dark(Hue::white, 0.2) : shade(Hue::white, hash01(u / 16, v / 16, 3), u, v);
  });
  t[fabric] = paint([](int u, int v) {
    return (u % 8 < 3 && v % 8 < 3) ? lit(Hue::teal, 0.7) : dark(Hue::sky, 0.6);
  });
  t[ceiling] = field(Hue::white, [](int u, int v) {
    return (u % 64 < 3 || v % 64 < 3) ? 0.7 : 0.12;
  });
  t[neon] = paint([](int u, int v) { return dark(Hue::violet, (u ^ v) & 1 ? 0.2 : 0.7); });
  words(t[neon], {"OPEN", "ALL NIGHT"}, 24, lit(Hue::violet, 1.0), lit(Hue::violet, 0.4));
  return t;
}

// --- section 3: flames, embers and hot stone -----------------------------------

std::vector<Picture> fire_set() {
  using namespace fire;
  std::vector<Picture> t(kCount, Picture(N, N));
  // Flame frames: noise rising through the picture, one phase per frame; 0 above the tongues.
  for (int f = 0; f < 6; ++f)
    t[flame0 + f] = paint([f](int u, int v) {
      double rise = fbm(u * 6.0 / N, (v + f * 128.0 / 6) * 6.0 / N, 6, 31, 4);
      double heat = (v / double(N)) * 1.25 + (rise - 0.5) * 0.9;
      if (heat < 0.18) return std::uint8_t{0};
      Hue h = heat > 0.75 ? Hue::gold : Hue::fire;
      return shade(h, std::min(1.0, heat + 0.15), u, v);
    });
  for (int f = 0; f < 4; ++f)
    t[coal0 + f] = paint([f](int u, int v) {
      double n = tile_noise(u, v, 8, 41);
      double glow = 0.5 + 0.5 * std::sin(n * 18 + f * kPi / 2);
      bool crack = std::fabs(n - 0.5) < 0.04;
      return crack ? lit(Hue::gold, 1.0) : shade(Hue::fire, 0.15 + 0.6 * glow * n, u, v);
    });
  t[lava] = field(Hue::fire, [](int u, int v) {
    double n = tile_noise(u, v, 4, 51);
    return std::fabs(n - 0.5) < 0.06 ? 1.0 : 0.1 + 0.3 * n;
  });
  t[ash] = field(Hue::white, [](int u, int v) { return 0.1 + 0.35 * tile_noise(u, v, 16, 52); });
  t[wall] = paint([](int u, int v) {
    int row = v / 32, off = row % 2 ? 32 : 0;
    if (v % 32 < 3 || (u + off) % 64 < 3) return lit(Hue::fire, 0.6);
    return shade(Hue::white, 0.15 + 0.3 * tile_noise(u, v, 8, 53), u, v);
  });
  t[grate] = paint([](int u, int v) {
    if (u % 16 < 4 || v % 64 < 4) return lit(Hue::white, 0.5);
    return std::uint8_t{0};
  });
  t[sparks] = paint([](int u, int v) {
    double h = hash01(u / 2, v / 2, 61);
    return h > 0.97 ? lit(Hue::gold, 1.0) : std::uint8_t{0};
  });
  t[sign] = paint([](int u, int v) { return shade(Hue::fire, 0.1 + v / 800.0, u, v); });
  words(t[sign], {"FIRE", "WALK"}, 34, lit(Hue::gold, 1.0), dark(Hue::fire, 0.2));
  outline(t[sign], lit(Hue::fire, 0.9), 3);
  return t;
}

// --- section 4: a bright world above the clouds --------------------------------

std::vector<Picture> sky_set() {
  using namespace sky;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[clouds] = field(Hue::white, [](int u, int v) {
    double n = tile_noise(u, v, 4, 71, 5);
    return 0.45 + 0.9 * (n - 0.45);
  });
  t[heaven] = field(Hue::sky, [](int u, int v) {
    return 0.62 + 0.25 * tile_noise(u, v, 2, 72, 3) - v / 900.0;
  });
  t[grass] = paint([](int u, int v) {
    double n = tile_noise(u, v, 8, 73);
    bool blade = hash01(u, v / 3, 74) > 0.75;
    return blade ? lit(Hue::green, 0.9) : shade(Hue::green, 0.3 + 0.4 * n, u, v);
  });
  t[marble] = field(Hue::white, [](int u, int v) {
    double n = tile_noise(u, v, 4, 75);
    double vein = std::fabs(std::sin((u * 0.6 + v) * 0.04 + n * 7));
    return vein < 0.08 ? 0.2 : 0.85;
  });
  t[column] = field(Hue::white, [](int u, int) {
    return 0.35 + 0.55 * std::fabs(std::sin(u * kPi / 16));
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
  t[water] = field(Hue::sky, [](int u, int v) {
    return 0.4 + 0.35 * std::sin(v * 0.4 + 2 * std::sin(u * 2 * kPi / 64));
  });
  t[path] = paint([](int u, int v) {
    double n = tile_noise(u, v, 8, 76, 2);
    return std::fabs(n - 0.5) < 0.03 ? dark(Hue::white, 0.2) : shade(Hue::gold, 0.5 + 0.5 * n, u, v);
  });
  t[roof] = paint([](int u, int v) {
    int row = v / 16, x = (u + (row % 2) * 8) % 16;
    double y = (v % 16) / 16.0;
    return (x == 0 || y > 0.85) ? dark(Hue::fire, 0.5) : shade(Hue::fire, 0.9 - 0.5 * y, u, v);
  });
  t[gold] = paint([](int u, int v) {
    double x = (u % 32) - 16, y = (v % 32) - 16;
    bool ring = std::fabs(std::hypot(x, y) - 10) < 2;
    return ring || std::abs(x) < 1 ? lit(Hue::gold, 1.0) : shade(Hue::gold, 0.4, u, v);
  });
  t[puff] = paint([](int u, int v) {
    double x = (u - 64) / 64.0, y = (v - 72) / 56.0;
    double n = tile_noise(u, v, 4, 77);
    double d = x * x + y * y * 1.6 - 0.5 * n;
    if (d > 0.55) return std::uint8_t{0};
    return shade(Hue::white, 1.05 - 0.9 * d, u, v);
  });
  t[leaves] = paint([](int u, int v) {
    double n = tile_noise(u, v, 8, 78);
    if (n < 0.42) return std::uint8_t{0};
    return shade(Hue::green, 0.2 + 1.2 * (n - 0.42), u, v);
  });
  t[arch] = paint([](int u, int v) {
    double x = std::fabs(u - 64), y = v - 50;
    bool open = (v > 50 && x < 36) || (v <= 50 && std::hypot(x, y) < 36);
    return open ? std::uint8_t{0} : shade(Hue::white, 0.8 - 0.2 * (v % 16 < 2), u, v);
  });
  for (int f = 0; f < 4; ++f)
    t[fall0 + f] = paint([f](int u, int v) {
      double s = std::sin((v - f * 8) * 0.8 + hash01(u / 4, 0, 79) * 6);
      return s > 0.2 ? lit(Hue::sky, 0.9) : lit(Hue::white, 0.5 + 0.1 * (u % 2)) ;
    });
  t[crystal] = paint([](int u, int v) {
    int d = (std::abs(u - 64) + std::abs(v - 64));
    return d > 63 ? std::uint8_t{0} : (d % 16 < 2 ? lit(Hue::teal, 1.0) : shade(Hue::teal, 0.9 - d / 90.0, u, v));
  });
  t[stars] = paint([](int u, int v) {
    double h = hash01(u, v, 80);
    return h > 0.98 ? lit(Hue::white, 1.0) : dark(Hue::violet, h > 0.5 ? 0.7 : 0.2);
  });
  t[sign] = paint([](int u, int v) { return shade(Hue::sky, 0.85 - v / 600.0, u, v); });
  words(t[sign], {"THIS", "WAY"}, 34, dark(Hue::sky, 0.7), lit(Hue::white, 1.0));
  outline(t[sign], dark(Hue::sky, 0.7), 3);
  t[feather] = paint([](int u, int v) {
    double x = u - 64, y = v - 64;
    bool vane = std::fabs(x) < 40 * std::sin((v + 1) * kPi / 129) && (int(y - std::fabs(x)) % 6 != 0);
    return vane ? lit(Hue::white, 0.95) : (std::fabs(x) < 2 ? lit(Hue::gold, 0.8) : std::uint8_t{0});
  });
  t[wave] = paint([](int u, int v) {
    double h = 64 + 20 * std::sin(u * 2 * kPi / 128);
    return v > h ? shade(Hue::sky, 0.9 - (v - h) / 140.0, u, v) : lit(Hue::white, 0.85);
  });
  return t;
}

// --- section 5: beach, palms and a sound system in the sun ----------------------

std::vector<Picture> beach_set() {
  using namespace beach;
  std::vector<Picture> t(kCount, Picture(N, N));
  t[sand] = field(Hue::gold, [](int u, int v) { return 0.55 + 0.3 * tile_noise(u, v, 16, 91); });
  for (int f = 0; f < 4; ++f)
    t[sea0 + f] = field(Hue::teal, [f](int u, int v) {
      return 0.35 + 0.4 * std::sin(v * 0.3 + f * kPi / 2 + std::sin(u * 2 * kPi / 128) * 2);
    });
  t[trunk] = paint([](int u, int v) {
    return v % 16 < 3 ? dark(Hue::gold, 0.7) : shade(Hue::gold, 0.3 + 0.3 * std::sin(u * 0.05), u, v);
  });
  t[palm] = paint([](int u, int v) {
    double x = u - 64, y = v;
    double spine = std::fabs(x) < 3 ? 1 : 0;
    bool leaf = std::fabs(x) < 60 * std::sin(y * kPi / 128) && int(std::fabs(x) + y * 0.6) % 10 > 2;
    if (spine) return lit(Hue::green, 0.6);
    return leaf ? shade(Hue::green, 0.8, u, v) : std::uint8_t{0};
  });
  t[stripes] = paint([](int, int v) {
    static const Hue band[] = {Hue::fire, Hue::gold, Hue::green};
    return v % 43 < 3 ? dark(Hue::white, 0.2) : lit(band[v / 43 % 3], 0.9);
  });
  t[hut] = paint([](int u, int v) {
    double n = hash01(u / 3, v, 92);
    return (u % 12 == 0) ? dark(Hue::gold, 0.7) : shade(Hue::gold, 0.35 + 0.3 * n, u, v);
  });
  t[sun] = paint([](int u, int v) {
    double r = std::hypot(u - 63.5, v - 63.5);
    if (r > 63) return std::uint8_t{0};
    return int(v / 10) % 2 && r > 30 ? dark(Hue::fire, 0.5) : lit(r < 40 ? Hue::gold : Hue::fire, 1.0);
  });
  t[speaker] = paint([](int u, int v) {
    double r1 = std::hypot(u - 64, v - 40), r2 = std::hypot(u - 64, v - 98);
    if (r1 < 26 || r2 < 18) return int(std::min(r1, r2)) % 5 < 2 ? lit(Hue::white, 0.7) : dark(Hue::white, 0.1);
    return shade(Hue::white, 0.2, u, v);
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
    Picture p = paint([](int u, int v) { return shade(Hue::violet, 0.08 + v / 1000.0, u, v); });
    words(p, lines, px, lit(Hue::white, 1.0), dark(Hue::violet, 0.2));
    outline(p, lit(Hue::violet, 0.7), 2);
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
    double h = hash01(u, v, 99);
    return h > 0.975 ? lit(Hue::white, 1.0) : dark(Hue::sky, 0.2);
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
