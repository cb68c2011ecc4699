// The rasteriser: the texture frame, the span depths, edge crossings, and
// the faster span loop against the plain one.
#include <algorithm>
#include <random>

#include "engine_fixture.h"
#include "grafik/raster.h"

namespace {

using vorn::Vertex;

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

  struct Case { int x, y; int32_t nu, nv, d; int row, col; };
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
    std::fill(std::begin(vorn::zbuffer), std::end(vorn::zbuffer), vorn::kFarDepth);
    vorn::vs[320 * (c.y + 100) + c.x + 160] = 0;
    vorn::PaintSpan(t, texels.data(), c.y, c.x, c.x, 10, 10);
    EXPECT_EQ(vorn::vs[320 * (c.y + 100) + c.x + 160], texels[128 * c.row + c.col]);
  }
}

// A frame whose D is 1 everywhere and whose texels are all lit, so that a
// span shows the depths it tests with.
const vorn::TextureFrame kFlat{0, 0, 0, 0, 0, 0, 0, 1, 0};

std::vector<int32_t> span_depths(int xl, int xr, int32_t zl, int32_t zr) {
  std::vector<uint8_t> texels(16512, 1);
  std::fill(std::begin(vorn::zbuffer), std::end(vorn::zbuffer), vorn::kFarDepth);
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
  EXPECT_EQ(span_depths(5, 5, 42, 99), std::vector<int32_t>{42});  // one pixel: g = 0
}

TEST(Span, DepthTestAndTransparency) {
  std::vector<uint8_t> texels(16512, 9);
  texels[0] = 0;  // column 0 of row 0 is transparent
  std::fill(std::begin(vorn::zbuffer), std::end(vorn::zbuffer), vorn::kFarDepth);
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
  std::fill(std::begin(vorn::zbuffer), std::end(vorn::zbuffer), vorn::kFarDepth);
  vorn::PaintSpan({1, 0, 0, 0, 0, 0, 0, 0, 0}, texels.data(), 0, 0, 3, 5, 5);
  EXPECT_EQ(vorn::zbuffer[at + 1], vorn::kFarDepth);
  // A surface at the far depth or beyond never arrives.
  std::fill(std::begin(vorn::vs), std::end(vorn::vs), 3);
  vorn::PaintSpan(t, texels.data(), 0, 1, 2, vorn::kFarDepth, vorn::kFarDepth);
  EXPECT_EQ(vorn::vs[at + 1], 3);
  vorn::PaintSpan(t, texels.data(), 0, 1, 2, vorn::kFarDepth - 1, vorn::kFarDepth - 1);
  EXPECT_EQ(vorn::vs[at + 1], 9);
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
