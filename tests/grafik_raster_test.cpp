// The rasteriser: the texture frame, the span depths, edge crossings, and
// the faster span loop against the plain one.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "grafik/clip.h"
#include "grafik/project.h"
#include "grafik/raster.h"
#include "grafik_fixture.h"

namespace {

using vorn::Vertex;

// A camera-space polygon through the clipper and the projection.
vorn::Polygon projected(const vorn::Polygon& cam) {
  vorn::Polygon w_cam[1] = {cam}, w_clip[1], w_proj[1];
  vorn::World w{};
  w.polycount = 1;
  w.campoly = w_cam;
  w.clippoly = w_clip;
  w.projpoly = w_proj;
  vorn::ClipWorld(w);
  vorn::ProjectWorld(w);
  return w_proj[0];
}

// The worked frame: f = 128, P0 = (-50, -40, 100), P1 = (50, -40, 100),
// P3 = (-50, 40, 150).
TEST(TextureFrame, WorkedExample) {
  const vorn::TextureFrame t = vorn::MakeTextureFrame({-50, -40, 100}, {50, -40, 100}, {-50, 40, 150}, 128);
  EXPECT_EQ(t.UX, 259072);
  EXPECT_EQ(t.UZ, 6553600);
  EXPECT_EQ(t.UY, -32000);
  EXPECT_EQ(t.VX, 0);
  EXPECT_EQ(t.VZ, -6553600);
  EXPECT_EQ(t.VY, -291840);
  EXPECT_EQ(t.WX, 0);
  EXPECT_EQ(t.WZ, -102400);
  EXPECT_EQ(t.WY, 500);

  struct Case {
    int x, y;
    int32_t nu, nv, d;
    int row, col;
  };
  const Case cases[] = {
      {0, 0, 6553600, -6553600, -102400, 64, 64},
      {-20, -17, 1916160, -1592320, -110900, 14, 111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    const int32_t nu = t.UX * c.x + t.UZ + t.UY * c.y;
    const int32_t nv = t.VX * c.x + t.VZ + t.VY * c.y;
    const int32_t d = t.WX * c.x + t.WZ + t.WY * c.y;
    EXPECT_EQ(nu, c.nu);
    EXPECT_EQ(nv, c.nv);
    EXPECT_EQ(d, c.d);
    // The pixel painted there shows the texel of that row and column.
    std::vector<uint8_t> texels(16512);
    for (int i = 0; i < 128 * 128; ++i) texels[i] = static_cast<uint8_t>(1 + i % 251);
    vorn::ResetDepth();
    vorn::vs[320 * (c.y + 100) + c.x + 160] = 0;
    vorn::PaintSpan(t, texels.data(), c.y, c.x, c.x, 10, 10);
    EXPECT_EQ(vorn::vs[320 * (c.y + 100) + c.x + 160], texels[128 * c.row + c.col]);
  }
}

// The frame's nine components by the rule itself, one at a time: single
// precision O and edges, double products, one quotient, truncation with the
// integer indefinite for what does not fit.
vorn::TextureFrame plain_frame(const Vertex& p0, const Vertex& p1, const Vertex& p3, int32_t f) {
  auto trunc = [](double v) { return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : INT32_MIN; };
  auto cross = [&](float a1, float a2, float b1, float b2, double scale) {
    return trunc((double(a1) * b2 - double(a2) * b1) / scale);
  };
  const double df = f;
  const float ox = static_cast<float>(p0.x * df), oz = static_cast<float>(p0.z + df),
              oy = static_cast<float>(p0.y * df);
  auto e = [&](const Vertex& p) {
    return std::array<float, 3>{static_cast<float>(p.x * df - ox), static_cast<float>(p.z + df - oz),
                                static_cast<float>(p.y * df - oy)};
  };
  const auto [x1, z1, y1] = e(p1);
  const auto [x3, z3, y3] = e(p3);
  return {cross(oz, oy, z3, y3, 10),   cross(oy, ox, y3, x3, 10),   cross(ox, oz, x3, z3, 10),
          cross(oz, oy, z1, y1, 10),   cross(oy, ox, y1, x1, 10),   cross(ox, oz, x1, z1, 10),
          cross(z1, y1, z3, y3, 1280), cross(y1, x1, y3, x3, 1280), cross(x1, z1, x3, z3, 1280)};
}

// Every component is the one the rule gives, out of range too: a compiler
// that drops a rounding to single precision (as one did with two components
// at a time in vector lanes, under AddressSanitizer) fails here.
TEST(TextureFrame, EveryComponentIsTheRulesOwn) {
  std::mt19937 rng(24);
  auto any = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  struct Corners {
    Vertex p0, p1, p3;
    int32_t f;
  };
  std::vector<Corners> cases = {
      {{-50, -40, 100}, {50, -40, 100}, {-50, 40, 150}, 128},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
      {{INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX, -1}, {1, -1, INT32_MIN}, 300},  // indefinite
      {{1000000, -2000000, 3000}, {-3000000, 1000000, -3000}, {2000000, 2000000, 9000}, 128},
  };
  for (int i = 0; i < 2000; ++i) {
    const int32_t r = i % 2 ? 5000 : 200000;  // on-screen scale, then far out
    cases.push_back({{any(-r, r), any(-r, r), any(-r, r)},
                     {any(-r, r), any(-r, r), any(-r, r)},
                     {any(-r, r), any(-r, r), any(-r, r)},
                     any(1, 400)});
  }
  for (const Corners& c : cases) {
    const vorn::TextureFrame got = vorn::MakeTextureFrame(c.p0, c.p1, c.p3, c.f);
    const vorn::TextureFrame want = plain_frame(c.p0, c.p1, c.p3, c.f);
    ASSERT_EQ(0, std::memcmp(&got, &want, sizeof got))
        << "P0 (" << c.p0.x << ", " << c.p0.y << ", " << c.p0.z << ") P1 (" << c.p1.x << ", " << c.p1.y << ", "
        << c.p1.z << ") P3 (" << c.p3.x << ", " << c.p3.y << ", " << c.p3.z << ") f " << c.f;
  }
}

// A frame whose D is 1 everywhere and whose texels are all lit, so that a
// span shows the depths it tests with.
const vorn::TextureFrame kFlat{0, 0, 0, 0, 0, 0, 0, 1, 0};

std::vector<int32_t> span_depths(int xl, int xr, int32_t zl, int32_t zr) {
  std::vector<uint8_t> texels(16512, 1);
  vorn::ResetDepth();
  vorn::PaintSpan(kFlat, texels.data(), 0, xl, xr, zl, zr);
  std::vector<int32_t> out;
  for (int x = xl; x <= xr; ++x) out.push_back(vorn::zbuffer[320 * 100 + x + 160]);
  return out;
}

TEST(Span, DepthSteps) {
  const std::vector<int32_t> wide = span_depths(-10, 10, 100, 120);  // g = 64
  EXPECT_EQ(wide.front(), 101);
  EXPECT_EQ(wide.back(), 121);
  EXPECT_EQ(span_depths(0, 3, 10, 11), (std::vector<int32_t>{10, 10, 10, 11}));  // g = 21
  EXPECT_EQ(span_depths(5, 5, 42, 99), std::vector<int32_t>{42});                // one pixel: g = 0
}

TEST(Span, DepthTestAndTransparency) {
  std::vector<uint8_t> texels(16512, 9);
  texels[0] = 0;  // column 0 of row 0 is transparent
  vorn::ResetDepth();
  std::fill(std::begin(vorn::vs), std::end(vorn::vs), 3);
  const int at = 320 * 100 + 160;
  // Nu = x, so the column is x: pixel 0 is transparent, pixel 1 drawn.
  const vorn::TextureFrame t{1, 0, 0, 0, 0, 0, 0, 1, 0};
  vorn::zbuffer[at + 2] = 50;  // nearer than the span
  vorn::zbuffer[at + 3] = 51;
  vorn::PaintSpan(t, texels.data(), 0, 0, 3, 50, 50);
  EXPECT_EQ(vorn::vs[at], 3);
  EXPECT_EQ(vorn::zbuffer[at], vorn::kFarDepth);
  EXPECT_EQ(vorn::vs[at + 1], 9);
  EXPECT_EQ(vorn::zbuffer[at + 1], 50);
  EXPECT_EQ(vorn::vs[at + 2], 3);  // equal depth: the earlier one keeps it
  EXPECT_EQ(vorn::vs[at + 3], 9);
  // D = 0: no depth test, nothing drawn.
  vorn::ResetDepth();
  vorn::PaintSpan({1, 0, 0, 0, 0, 0, 0, 0, 0}, texels.data(), 0, 0, 3, 5, 5);
  EXPECT_EQ(vorn::zbuffer[at + 1], vorn::kFarDepth);
  // A surface at the far depth or beyond never arrives.
  std::fill(std::begin(vorn::vs), std::end(vorn::vs), 3);
  vorn::PaintSpan(t, texels.data(), 0, 1, 2, vorn::kFarDepth, vorn::kFarDepth);
  EXPECT_EQ(vorn::vs[at + 1], 3);
  vorn::PaintSpan(t, texels.data(), 0, 1, 2, vorn::kFarDepth - 1, vorn::kFarDepth - 1);
  EXPECT_EQ(vorn::vs[at + 1], 9);
}

// A texture is opaque when none of the 128 x 128 texels the mapping can
// reach is 0; the stored 129th row is never read.
TEST(Texels, OpaqueOnlyWithoutAZeroInTheRowsRead) {
  const struct {
    int zero_at;  // -1: no zero
    bool opaque;
  } cases[] = {{-1, true}, {0, false}, {128 * 64 + 5, false}, {128 * 128 - 1, false}, {128 * 128, true}, {16511, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zero_at);
    std::vector<uint8_t> texels(16512, 200);
    if (c.zero_at >= 0) texels[c.zero_at] = 0;
    EXPECT_EQ(vorn::Opaque(texels.data()), c.opaque);
  }
}

TEST(Edge, CrossingDepthOfAFlatEdge) {
  for (int y = 0; y <= 20; ++y) {
    SCOPED_TRACE(y);
    const vorn::Crossing c = vorn::EdgeCrossing({0, 0, 50}, {10, 20, 50}, y);
    EXPECT_EQ(c.z, y < 20 ? 50 : 51);
    EXPECT_EQ(c.x, y / 2);
  }
}

}  // namespace

namespace {

// Every FastSpan test runs with each width of the fast loop's lanes: the
// processor's widest (sixteen lanes with AVX-512), AVX2's eight, and the
// 128-bit ones that the web build uses too. The engine's globals start
// clean: textures another test left point nowhere.
class FastSpan : public ::testing::TestWithParam<vorn::Lanes> {
 protected:
  void SetUp() override {
    vorn::grafik_globals_reset();
    vorn::UseLanes(GetParam());
  }
  void TearDown() override {
    vorn::UseLanes(vorn::Lanes::widest);
    vorn::grafik_globals_reset();
  }
};
INSTANTIATE_TEST_SUITE_P(Lanes, FastSpan,
                         ::testing::Values(vorn::Lanes::widest, vorn::Lanes::wide, vorn::Lanes::narrow),
                         [](const auto& info) {
                           return info.param == vorn::Lanes::widest ? "widest"
                                  : info.param == vorn::Lanes::wide ? "wide"
                                                                    : "narrow";
                         });

// The fast span loop against the plain one: random camera-space quads of
// every size and tilt, some reaching behind the near plane or off the screen,
// with transparent texels, painted over each other; both must leave the
// same vs and zbuffer.
TEST_P(FastSpan, SameAsPlainOnRandomPolygons) {
  std::mt19937 rng(20261222);
  auto uni = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Every other scene on opaque texels, which the fast loop may be told of.
  std::vector<uint8_t> transparent(16512), opaque(16512);
  for (size_t i = 0; i < transparent.size(); ++i) {
    transparent[i] = static_cast<uint8_t>(uni(0, 3) == 0 ? 0 : uni(1, 255));
    opaque[i] = static_cast<uint8_t>(uni(1, 255));
  }

  struct Buffers {
    std::vector<uint8_t> vs;
    std::vector<int32_t> zb;
  };
  auto paint_all = [&](const std::vector<std::pair<vorn::Polygon, vorn::Polygon>>& polys, int32_t f,
                       const std::vector<uint8_t>& texels, vorn::Paint how) {
    vorn::ResetDepth();
    std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
    for (const auto& [proj, cam] : polys) vorn::PaintPolygon(proj, cam, texels.data(), f, how);
    return Buffers{{std::begin(vorn::vs), std::end(vorn::vs)}, {std::begin(vorn::zbuffer), std::end(vorn::zbuffer)}};
  };

  long compared = 0;
  for (int scene = 0; scene < 60; ++scene) {
    const int32_t f = std::array<int32_t, 3>{128, 250, 300}[scene % 3];
    std::vector<std::pair<vorn::Polygon, vorn::Polygon>> polys;
    for (int i = 0; i < 40; ++i) {
      // Scales from 1 to 4000: small, exact and huge quotients all occur.
      const int scale = std::array<int, 4>{1, 10, 100, 4000}[uni(0, 3)];
      vorn::Polygon cam{};
      cam.nvert = 4;
      for (int j = 0; j < 4; ++j) cam.v[j] = {uni(-200, 200) * scale, uni(-150, 150) * scale, uni(-20, 600) * scale};
      vorn::setaspect(f);
      polys.emplace_back(projected(cam), cam);
    }
    const bool solid = scene % 2;
    const std::vector<uint8_t>& texels = solid ? opaque : transparent;
    const Buffers plain = paint_all(polys, f, texels, vorn::Paint::plain);
    const Buffers fast = paint_all(polys, f, texels, solid ? vorn::Paint::fast_opaque : vorn::Paint::fast);
    ASSERT_EQ(fast.vs, plain.vs) << "scene " << scene;
    ASSERT_EQ(fast.zb, plain.zb) << "scene " << scene;
    compared += std::count_if(plain.vs.begin(), plain.vs.end(), [](uint8_t c) { return c != 0; });
  }
  EXPECT_GT(compared, 60 * 20000);  // the scenes really paint
}

}  // namespace

namespace {

// Whole polygons through PaintPolygon, on a texture whose every texel is lit.
class Polygons : public ::testing::Test {
 protected:
  Polygons() : texels(16512, 77) {
    vorn::ResetDepth();
    std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
  }
  static vorn::Polygon poly(std::vector<Vertex> v) {
    vorn::Polygon p{};
    p.nvert = static_cast<int32_t>(v.size());
    for (size_t i = 0; i < v.size(); ++i) p.v[i] = v[i];
    return p;
  }
  // A camera-space square facing the eye at depth 0, whose frame is sound.
  static vorn::Polygon facing() { return poly({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}); }
  int lit_rows() const {
    int rows = 0;
    for (int r = 0; r < 201; ++r)
      rows += std::any_of(vorn::vs + 320 * r, vorn::vs + 320 * r + 320, [](uint8_t c) { return c != 0; });
    return rows;
  }
  int lit() const { return static_cast<int>(std::count(std::begin(vorn::vs), std::end(vorn::vs), 77)); }
  std::vector<uint8_t> texels;
};

TEST_F(Polygons, TooFewVerticesDrawNothing) {
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    vorn::Polygon p = poly({{0, 0, 0}, {40, 0, 0}, {40, 40, 0}});
    p.nvert = n;
    vorn::PaintPolygon(p, facing(), texels.data(), 128);
    EXPECT_EQ(lit(), 0);
  }
}

TEST_F(Polygons, ThreeCameraSpaceVerticesHaveNoFrame) {
  // Slot 3 holds the closing copy of vertex 0, so E3 = 0 and D = 0 everywhere.
  vorn::Polygon cam = poly({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}});
  cam.v[3] = cam.v[0];
  vorn::PaintPolygon(poly({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}}), cam, texels.data(), 128);
  EXPECT_EQ(lit(), 0);
}

TEST_F(Polygons, ProjectedTriangleUsesItsThreeEdges) {
  // Right triangle with legs of 40: rows 0..40 of it, 41 + 40 + ... pixels.
  vorn::PaintPolygon(poly({{0, 0, 10}, {40, 0, 10}, {40, 40, 10}}), facing(), texels.data(), 128);
  EXPECT_EQ(lit_rows(), 41);
  int expected = 0;
  for (int y = 0; y <= 40; ++y) expected += 40 - y + 1;  // x from y to 40
  EXPECT_EQ(lit(), expected);
}

TEST_F(Polygons, VerticalExtentIsTheScreen) {
  struct Case {
    const char* name;
    int32_t y0, y1;
    int rows;
  };
  const Case cases[] = {
      {"all above", -300, -101, 0},
      {"all below", 101, 400, 0},
      {"reaching beyond both", -300, 300, 201},
      {"touching row 200", 90, 100, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
    vorn::ResetDepth();
    vorn::PaintPolygon(poly({{-10, c.y0, 5}, {10, c.y0, 5}, {10, c.y1, 5}, {-10, c.y1, 5}}), facing(), texels.data(),
                       128);
    EXPECT_EQ(lit_rows(), c.rows);
  }
}

TEST_F(Polygons, TextureContinuesAcrossTheScreenBorder) {
  // The same wide polygon drawn whole (narrow frame) and cut by the left
  // border: the visible pixels show the same texels.
  std::vector<uint8_t> ramp(16512);
  for (int i = 0; i < 128 * 128; ++i) ramp[i] = static_cast<uint8_t>(1 + i % 128);
  const vorn::Polygon cam = poly({{-300, -20, 0}, {100, -20, 0}, {100, 20, 0}, {-300, 20, 0}});
  vorn::PaintPolygon(poly({{-300, -20, 0}, {100, -20, 0}, {100, 20, 0}, {-300, 20, 0}}), cam, ramp.data(), 128);
  // Column k of the texture is 128 * (1 - fraction along E1); at screen x the
  // fraction is (x + 300) / 400.
  for (int x : {-160, -100, 0, 99}) {
    SCOPED_TRACE(x);
    const int col = static_cast<int>(-128.0 * (x + 300) / 400) & 127;
    EXPECT_NEAR(vorn::vs[320 * 100 + x + 160], 1 + col, 1);
  }
}

}  // namespace

namespace {

// Texture values at the ends of the 32-bit range, where quotients are exact
// integers, wrap, or meet INT32_MIN / -1: both loops must agree.
TEST_P(FastSpan, SameAsPlainAtTheEndsOfTheRange) {
  std::vector<uint8_t> texels(16512);
  for (int i = 0; i < 16512; ++i) texels[i] = static_cast<uint8_t>(i % 97 + 1);
  const int32_t big = INT32_MAX, small = INT32_MIN;
  const vorn::TextureFrame frames[] = {
      {0, small, 0, 0, small, 0, 0, -1, 0},              // INT32_MIN / -1
      {1, small, 0, -1, big, 0, 0, -1, 0},               // stepping across the wrap
      {0, 1 << 30, 0, 0, -(1 << 30), 0, 0, 1 << 29, 0},  // exact quotients 2 and -2
      {0, 0, 0, 0, 0, 0, 1, -5, 0},                      // D passing through 0
      {7, 21, 0, -7, -21, 0, 7, 7, 0},                   // Nu / D exactly 1 along the span
      {big / 8, big, 0, small / 8, small, 0, -3, big, 0},
      {12345, -6789, 0, 999, 31, 0, big / 300, small / 2, 0},
      // Numerators and denominators crossing +-2^24 along the span, where
      // single precision stops holding them exactly.
      {1, (1 << 24) - 8, 0, -1, 8 - (1 << 24), 0, 0, 3, 0},
      {3, (1 << 24) - 400, 0, 5, (1 << 23) + 1, 0, 1, (1 << 24) - 100, 0},
      {-7, 1 << 24, 0, 11, -(1 << 24) - 1, 0, -1, 1 - (1 << 24), 0},
      {0, small, 0, 0, small, 0, 0, 3, 0},  // INT32_MIN has no positive magnitude
      // Beyond 2^24, quotients exactly 3 and -3 beside ones a 1 / D short of
      // them, which single precision rounds onto the integer.
      {3, 3 * ((1 << 26) + 1), 0, 3, 3 * ((1 << 26) + 1) - 1, 0, 1, (1 << 26) + 1, 0},
      {-3, 1 - 3 * ((1 << 26) + 1), 0, -3, -3 * ((1 << 26) + 1), 0, 1, (1 << 26) + 1, 0},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> vs_plain;
    std::vector<int32_t> zb_plain;
    for (bool plain : {true, false}) {
      vorn::ResetDepth();
      std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
      for (int y = -2; y <= 2; ++y) {
        if (plain)
          vorn::PaintSpanPlain(frames[i], texels.data(), y, -160, 159, 10, 10 + y);
        else
          vorn::PaintSpan(frames[i], texels.data(), y, -160, 159, 10, 10 + y);
      }
      if (plain) {
        vs_plain.assign(std::begin(vorn::vs), std::end(vorn::vs));
        zb_plain.assign(std::begin(vorn::zbuffer), std::end(vorn::zbuffer));
      } else {
        EXPECT_EQ(std::vector<uint8_t>(std::begin(vorn::vs), std::end(vorn::vs)), vs_plain);
        EXPECT_EQ(std::vector<int32_t>(std::begin(vorn::zbuffer), std::end(vorn::zbuffer)), zb_plain);
      }
    }
  }
}

}  // namespace

namespace {

// Every span width at every alignment against the row's ends, with depths
// from the whole 32-bit range: the fast loop's depth step, its tail block
// and its short spans must give the plain loop's pixels and depths.
TEST_P(FastSpan, SameAsPlainForEveryWidthAndPlace) {
  std::mt19937 rng(7031);
  auto any = [&rng] { return static_cast<int32_t>(rng()); };
  std::vector<uint8_t> texels(16512);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : 1 + i % 200);
  const vorn::TextureFrame t{3001, -77, 0, -1234, 5, 0, 17, 90001, 0};
  // A middle line, whose next row must stay as it was, and the last line,
  // where the buffers end with the row.
  for (int y : {0, 100}) {
    const size_t from = 320 * size_t(y + 100), to = std::min<size_t>(from + 640, 320 * 201);
    for (int width = 1; width <= 320; ++width) {
      for (int shift = 0; shift < 17; ++shift) {
        // Spans placed from the left end at every offset within the widest
        // block (sixteen pixels), then ones ending at the right end.
        const int xl = shift < 16 ? std::min(-160 + shift, 160 - width) : 160 - width;
        const int xr = xl + width - 1;
        const int32_t zl = shift % 3 == 0 ? any() : any() % 5000, zr = shift % 3 == 0 ? any() : zl + any() % 3000;
        SCOPED_TRACE(testing::Message() << "y " << y << " " << xl << ".." << xr << " z " << zl << ".." << zr);
        // A far and a near background, so that the depth test both passes and fails.
        std::vector<int32_t> background(to - from);
        for (size_t i = 0; i < background.size(); ++i) background[i] = i % 3 ? vorn::kFarDepth : any() % 4000;
        std::vector<int32_t> zb_plain;
        std::vector<uint8_t> vs_plain;
        for (bool plain : {true, false}) {
          std::copy(background.begin(), background.end(), vorn::zbuffer + from);
          std::fill(vorn::vs + from, vorn::vs + to, 0);
          if (plain)
            vorn::PaintSpanPlain(t, texels.data(), y, xl, xr, zl, zr);
          else
            vorn::PaintSpan(t, texels.data(), y, xl, xr, zl, zr);
          std::vector<int32_t> zb(vorn::zbuffer + from, vorn::zbuffer + to);
          std::vector<uint8_t> rows(vorn::vs + from, vorn::vs + to);
          if (plain) {
            zb_plain = zb;
            vs_plain = rows;
          } else {
            ASSERT_EQ(zb, zb_plain);
            ASSERT_EQ(rows, vs_plain);
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// A plane through the eye has D = 0 along its horizon, a line or a column
// of the screen, where the plain loop paints nothing; near the eye, as
// here, its values are also small enough for single precision throughout.
TEST_P(FastSpan, SameAsPlainWhereDIsZeroOnALine) {
  struct Case {
    const char* name;
    vorn::Vertex cam[4];
    bool row;  // D = 0 on the row y = 0, else on the column x = 0
  };
  const Case cases[] = {
      {"a floor at eye level", {{-10, 0, 12}, {10, 0, 14}, {12, 0, 30}, {-9, 0, 28}}, true},
      {"a wall through the eye", {{0, -10, 12}, {0, -8, 30}, {0, 11, 29}, {0, 9, 13}}, false},
  };
  std::vector<uint8_t> texels(16512);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(1 + i % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::Polygon proj{}, cam{};
    proj.nvert = cam.nvert = 4;
    const vorn::Vertex corners[4] = {{-50, -20, 100}, {50, -20, 100}, {50, 20, 100}, {-50, 20, 100}};
    for (int j = 0; j < 4; ++j) {
      proj.v[j] = corners[j];
      cam.v[j] = c.cam[j];
    }
    std::vector<uint8_t> vs_plain;
    std::vector<int32_t> zb_plain;
    for (bool plain : {true, false}) {
      vorn::ResetDepth();
      std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
      vorn::PaintPolygon(proj, cam, texels.data(), 128, plain ? vorn::Paint::plain : vorn::Paint::fast_opaque);
      std::vector<uint8_t> vsv(std::begin(vorn::vs), std::end(vorn::vs));
      std::vector<int32_t> zbv(std::begin(vorn::zbuffer), std::end(vorn::zbuffer));
      if (plain) {
        // Painted around the line, not on it.
        EXPECT_NE(vsv[320 * 110 + 170], 0);
        for (int k = -20; k <= 20; ++k)
          EXPECT_EQ(c.row ? vsv[320 * 100 + 160 + k] : vsv[320 * (100 + k) + 160], 0) << k;
        vs_plain = vsv;
        zb_plain = zbv;
      } else {
        EXPECT_EQ(vsv, vs_plain);
        EXPECT_EQ(zbv, zb_plain);
      }
    }
  }
}

// Projected polygons given directly, not through the clipper: triangles,
// quads and pentagons with repeated vertices, flat and vertical edges,
// corners far beyond the screen and coordinates near the ends of the 32-bit
// range, where the edge products wrap. The polygon's line walk, which
// steps its edge numerators and start values from line to line, must give
// the plain per-line crossings' pixels and depths.
TEST_P(FastSpan, SameAsPlainOnRawProjectedPolygons) {
  std::mt19937 rng(1403);
  auto uni = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  std::vector<uint8_t> texels(16512);
  for (auto& t : texels) t = static_cast<uint8_t>(uni(0, 4) == 0 ? 0 : uni(1, 255));
  // Vertex ranges: on the screen, around it, where the edge products dx dy
  // come near 2^24 (the end of exact single precision), far off, and the
  // whole range.
  const int32_t reach[] = {120, 400, 2047, 2900, 100000, INT32_MAX};
  for (int scene = 0; scene < 200; ++scene) {
    std::vector<std::pair<vorn::Polygon, vorn::Polygon>> polys;
    for (int i = 0; i < 12; ++i) {
      vorn::Polygon proj{}, cam{};
      proj.nvert = uni(3, 5);
      cam.nvert = 4;
      const int32_t r = reach[uni(0, 5)];
      for (int j = 0; j < proj.nvert; ++j) {
        proj.v[j] = {uni(-r, r), uni(-r, r), uni(-100, 3000)};
        if (uni(0, 5) == 0 && j > 0) proj.v[j].y = proj.v[j - 1].y;  // a flat edge
        if (uni(0, 7) == 0 && j > 0) proj.v[j] = proj.v[j - 1];      // a repeated vertex
        if (uni(0, 5) == 0 && j > 0) proj.v[j].z = proj.v[j - 1].z;  // constant depth
      }
      for (int j = 0; j < 4; ++j) cam.v[j] = {uni(-300, 300), uni(-200, 200), uni(0, 800)};
      polys.emplace_back(proj, cam);
    }
    std::vector<uint8_t> vs_plain;
    std::vector<int32_t> zb_plain;
    for (bool plain : {true, false}) {
      vorn::ResetDepth();
      std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
      for (const auto& [proj, cam] : polys)
        vorn::PaintPolygon(proj, cam, texels.data(), 128, plain ? vorn::Paint::plain : vorn::Paint::fast);
      std::vector<uint8_t> vsv(std::begin(vorn::vs), std::end(vorn::vs));
      std::vector<int32_t> zbv(std::begin(vorn::zbuffer), std::end(vorn::zbuffer));
      if (plain) {
        vs_plain = vsv;
        zb_plain = zbv;
      } else {
        ASSERT_EQ(vsv, vs_plain) << "scene " << scene;
        ASSERT_EQ(zbv, zb_plain) << "scene " << scene;
      }
    }
  }
}

}  // namespace

namespace {

// Edges whose true height E.y - S.y is 2^31 or more, so that the 32-bit dy
// wraps to a small number: the line walk must not take such an edge for one
// that single precision divides exactly. The first triangle once differed
// from the plain loop in most of its pixels.
TEST_P(FastSpan, SameAsPlainWhereAnEdgeIsTallerThanTheWrap) {
  std::vector<uint8_t> texels(16512);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(1 + i % 251);
  constexpr int32_t kFar = 2147483643;
  struct Case {
    const char* what;
    std::vector<Vertex> v;
  };
  const Case cases[] = {
      {"triangle from near -2^31 to near 2^31", {{0, -kFar, 100}, {3, kFar, 110}, {50, kFar, 100}}},
      {"the same upside down", {{0, kFar, 100}, {3, -kFar, 110}, {50, -kFar, 100}}},
      {"quad over the whole range",
       {{-40, INT32_MIN, 90}, {40, INT32_MIN, 120}, {90, INT32_MAX, 100}, {-90, INT32_MAX, 95}}},
      {"pentagon with one tall edge", {{-5, -kFar, 300}, {120, 0, 80}, {100, 60, 80}, {-100, 60, 90}, {-120, 0, 200}}},
  };
  vorn::Polygon cam{};
  cam.nvert = 4;
  cam.v[0] = {-50, -40, 100};
  cam.v[1] = {50, -40, 100};
  cam.v[2] = {50, 40, 150};
  cam.v[3] = {-50, 40, 150};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::Polygon proj{};
    proj.nvert = static_cast<int>(c.v.size());
    std::copy(c.v.begin(), c.v.end(), proj.v);
    std::vector<uint8_t> vs_plain;
    std::vector<int32_t> zb_plain;
    for (vorn::Paint how : {vorn::Paint::plain, vorn::Paint::fast, vorn::Paint::fast_opaque}) {
      vorn::ResetDepth();
      std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
      vorn::PaintPolygon(proj, cam, texels.data(), 128, how);
      std::vector<uint8_t> vsv(std::begin(vorn::vs), std::end(vorn::vs));
      std::vector<int32_t> zbv(std::begin(vorn::zbuffer), std::end(vorn::zbuffer));
      if (how == vorn::Paint::plain) {
        ASSERT_GT(std::count_if(vsv.begin(), vsv.end(), [](uint8_t p) { return p != 0; }), 1000);
        vs_plain = vsv;
        zb_plain = zbv;
      } else {
        long pixels = 0, depths = 0;
        for (size_t i = 0; i < vsv.size(); ++i) {
          pixels += vsv[i] != vs_plain[i];
          depths += zbv[i] != zb_plain[i];
        }
        EXPECT_EQ(pixels, 0) << "pixels unlike the plain loop's";
        EXPECT_EQ(depths, 0) << "depths unlike the plain loop's";
      }
    }
  }
}

}  // namespace

namespace {

// Whole worlds through PaintWorld against the plain loop painting the same
// polygons in the same order. PaintWorld tells the fast loop which textures
// are opaque, looking afresh each frame; a texture it wrongly took for
// opaque would show its transparent texels. The worlds mix opaque and
// transparent textures, polygons on every scale (single and double
// precision) and polygons that paint nothing.
TEST_P(FastSpan, WorldSameAsPlainWithOpaqueAndTransparentTextures) {
  std::mt19937 rng(2212);
  auto uni = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  constexpr int kSlots = 6;  // the last stays empty: its polygons paint nothing
  std::vector<std::vector<uint8_t>> textures(kSlots - 1, std::vector<uint8_t>(vorn::kTexBlockBytes));
  // Each scene draws its textures anew, so that whether one is opaque
  // changes from frame to frame.
  auto make_textures = [&] {
    for (auto& t : textures) {
      for (auto& c : t) c = static_cast<uint8_t>(uni(1, 255));
      switch (uni(0, 3)) {
        case 0: break;  // opaque
        case 1:         // many transparent texels
          for (auto& c : t) c = uni(0, 2) == 0 ? 0 : c;
          break;
        case 2:  // one transparent texel makes the texture transparent
          t[uni(0, vorn::kTexSize * vorn::kTexSize - 1)] = 0;
          break;
        case 3:  // a 0 in the stored row past the block is never shown: still opaque
          t[vorn::kTexSize * vorn::kTexSize + uni(0, vorn::kTexSize - 1)] = 0;
          break;
      }
    }
    for (int k = 0; k < kSlots; ++k) vorn::tex.ref[0][k] = k < kSlots - 1 ? textures[k].data() : nullptr;
  };
  auto texture_number = [&] { return uni(0, 20) == 0 ? uni(-2, 45) : uni(0, kSlots - 1); };

  // Camera-space quads from 1 to 4000 units through the clipper and the
  // projection: small, exact and huge quotients.
  auto camera_quads = [&](int n, std::vector<vorn::Polygon>& proj, std::vector<vorn::Polygon>& cam) {
    for (int i = 0; i < n; ++i) {
      const int scale = std::array<int, 4>{1, 10, 100, 4000}[uni(0, 3)];
      vorn::Polygon c{};
      c.nvert = 4;
      c.texture = texture_number();
      for (int j = 0; j < 4; ++j) c.v[j] = {uni(-200, 200) * scale, uni(-150, 150) * scale, uni(-20, 600) * scale};
      proj.push_back(projected(c));
      proj.back().texture = c.texture;
      cam.push_back(c);
    }
  };
  // Projected polygons given directly, corners up to the ends of the range.
  auto raw_polygons = [&](int n, std::vector<vorn::Polygon>& proj, std::vector<vorn::Polygon>& cam) {
    for (int i = 0; i < n; ++i) {
      vorn::Polygon p{}, c{};
      p.nvert = uni(3, 5);
      p.texture = texture_number();
      c.nvert = 4;
      const int32_t reach = std::array<int32_t, 4>{120, 400, 100000, INT32_MAX}[uni(0, 3)];
      for (int j = 0; j < p.nvert; ++j) p.v[j] = {uni(-reach, reach), uni(-reach, reach), uni(-100, 3000)};
      for (int j = 0; j < 4; ++j) c.v[j] = {uni(-300, 300), uni(-200, 200), uni(0, 800)};
      proj.push_back(p);
      cam.push_back(c);
    }
  };

  auto paint_plain = [](const vorn::World& w) {
    for (int i = 0; i < w.polycount; ++i) {
      const vorn::Polygon& p = w.projpoly[i];
      if (p.nvert < 3 || p.texture < 0 || p.texture >= vorn::kSetTextures) continue;
      if (const uint8_t* texels = vorn::tex.ref[w.texset][p.texture])
        vorn::PaintPolygon(p, w.campoly[i], texels, vorn::aspect, vorn::Paint::plain);
    }
  };

  struct Kind {
    const char* name;
    int scenes;
    std::function<void(std::vector<vorn::Polygon>&, std::vector<vorn::Polygon>&)> make;
  };
  const Kind kinds[] = {
      {"camera-space quads", 30, [&](auto& proj, auto& cam) { camera_quads(40, proj, cam); }},
      {"raw projected polygons", 30, [&](auto& proj, auto& cam) { raw_polygons(16, proj, cam); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int scene = 0; scene < kind.scenes; ++scene) {
      vorn::setaspect(std::array<int32_t, 3>{128, 250, 300}[scene % 3]);
      make_textures();
      std::vector<vorn::Polygon> proj, cam;
      kind.make(proj, cam);
      vorn::World w{};
      w.texset = 0;
      w.polycount = static_cast<int32_t>(proj.size());
      w.projpoly = proj.data();
      w.campoly = cam.data();
      std::vector<uint8_t> vs_plain;
      std::vector<int32_t> zb_plain;
      for (bool plain : {true, false}) {
        vorn::ResetDepth();
        std::fill(std::begin(vorn::vs), std::end(vorn::vs), 0);
        if (plain)
          paint_plain(w);
        else
          vorn::PaintWorld(w);
        std::vector<uint8_t> vsv(std::begin(vorn::vs), std::end(vorn::vs));
        std::vector<int32_t> zbv(std::begin(vorn::zbuffer), std::end(vorn::zbuffer));
        if (plain) {
          vs_plain = vsv;
          zb_plain = zbv;
          EXPECT_GT(std::count_if(vsv.begin(), vsv.end(), [](uint8_t c) { return c != 0; }), 100);
        } else {
          ASSERT_EQ(vsv, vs_plain) << "scene " << scene;
          ASSERT_EQ(zbv, zb_plain) << "scene " << scene;
        }
      }
    }
  }
  vorn::tex = {};
}

}  // namespace
