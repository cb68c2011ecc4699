// Whole frames: fixture scenes drawn by DrawWorld and compared with stored
// pictures of vs (tests/golden/engine_*.png, rewritten only by
// scripts/update-golden.sh), and the frame's own rules.
#include <cstdlib>
#include <set>

#include "grafik/pipeline.h"
#include "grafik/raster.h"
#include "grafik_fixture.h"
#include "host/png.h"
#include "support/golden.h"

namespace {

using engine_test::EngineTest;
using engine_test::SceneText;

// Texel (row r, column c) of the fixture textures.
uint8_t checker(int r, int c) { return static_cast<uint8_t>(((r / 16 + c / 16) % 2 ? 200 : 20) + r % 16); }
uint8_t stripes(int, int c) { return c / 8 % 2 ? 0 : 120; }  // every other band transparent
uint8_t solid(int, int) { return 60; }

class Frame : public EngineTest {
 protected:
  Frame() {
    vorn::InitGrafix();
    vorn::setaspect(128);
  }
  template <typename Pattern>
  void write_texture(int set, int n, Pattern pattern) {
    std::string s = texture_file(0);
    for (int r = 0; r < 128; ++r)
      for (int c = 0; c < 128; ++c) s[1125 + 128 * r + c] = static_cast<char>(pattern(r, c));
    dir.write("data/tex" + std::to_string(set) + std::to_string(n) + ".raw", s);
  }
  int32_t draw(const SceneText& st) {
    load(0, st);
    vorn::starttimer(0);
    return vorn::DrawWorld();
  }
  uint8_t at(int x, int y) const { return vorn::vs[320 * (y + 100) + x + 160]; }

  // Compares rows 0..199 of vs with the stored picture.
  void expect_golden(const std::string& name) {
    test_support::expect_golden(
        "engine_" + name + ".png",
        host::PngImage{320, 200, host::PngKind::grey, std::vector<uint8_t>(vorn::vs, vorn::vs + 64000)});
  }
};

const std::vector<vorn::Vertex> kFacing = {{-100, -80, 100}, {100, -80, 100}, {100, 80, 100}, {-100, 80, 100}};

TEST_F(Frame, GoldenQuadStraightOn) {
  write_texture(0, 1, checker);
  SceneText st;
  st.polys = {{0, kFacing}};
  EXPECT_EQ(draw(st), 0);
  // The screen centre lies halfway along both edges: row 64, column 64.
  EXPECT_EQ(at(0, 0), checker(64, 64));
  // Corners project to x = 100 * 128 / 228 = 56, y = 80 * 128 / 228 = 44.
  EXPECT_NE(at(-55, -43), 0);
  EXPECT_EQ(at(-58, 0), 0);
  EXPECT_EQ(at(0, 46), 0);
  expect_golden("quad_straight_on");
}

TEST_F(Frame, GoldenQuadCutByTheNearPlane) {
  write_texture(0, 1, checker);
  SceneText st;
  // A floor reaching from behind the eye into the distance.
  st.polys = {{0, {{-100, 40, -300}, {100, 40, -300}, {100, 40, 400}, {-100, 40, 400}}}};
  draw(st);
  // At z = 0 the floor is at screen y = 40 and fills x from -100 to 100.
  EXPECT_NE(at(0, 40), 0);
  EXPECT_NE(at(-99, 40), 0);
  EXPECT_EQ(at(0, 41), 0);
  EXPECT_NE(at(0, 10), 0);
  EXPECT_EQ(at(0, 8), 0);  // beyond its far edge: 40 * 128 / 528 = 9
  expect_golden("quad_cut_by_near_plane");
}

TEST_F(Frame, GoldenOverlapWithTransparentTexels) {
  write_texture(0, 1, stripes);
  write_texture(0, 2, solid);
  SceneText st;
  st.texcount = 2;
  st.pos = {20, 10, 0};
  st.polys = {{0, {{-60, -60, 50}, {60, -60, 50}, {60, 60, 50}, {-60, 60, 50}}}, {1, kFacing}};
  draw(st);
  // Through the front quad's transparent bands the back quad shows.
  std::set<uint8_t> seen;
  for (int x = -50; x <= 10; ++x) seen.insert(at(x, -10));
  EXPECT_EQ(seen, (std::set<uint8_t>{60, 120}));
  expect_golden("overlap_transparent");
}

TEST_F(Frame, TwoFramesWithoutATickAreTheSame) {
  write_texture(0, 1, checker);
  SceneText st;
  st.ang = {300, 500, 700};
  st.polys = {{0, kFacing}};
  st.moves = {{0, 100, 1, {5, 0, 0, 0, 0, 2000, 0, 0, 100, 0, 0, 0}}};
  load(0, st);
  vorn::starttimer(0);
  vorn::move_world();
  vorn::DrawWorld();
  std::vector<uint8_t> first(vorn::vs, vorn::vs + 64000);
  vorn::DrawWorld();
  EXPECT_EQ(std::vector<uint8_t>(vorn::vs, vorn::vs + 64000), first);
  // Row 200 of the depth buffer is reset too.
  vorn::zbuffer[200 * 320 + 7] = 1;
  vorn::DrawWorld();
  EXPECT_EQ(vorn::zbuffer[200 * 320 + 7], vorn::kFarDepth);
}

TEST_F(Frame, UnfilledTextureReferencePaintsNothing) {
  write_texture(0, 1, solid);
  SceneText st;
  st.polys = {{0, kFacing}};
  load(0, st);
  vorn::starttimer(0);
  vorn::lworld[0].srcpoly[0].texture = 14;  // as DirectModifier can leave it
  vorn::DrawWorld();
  EXPECT_EQ(at(0, 0), 0);
}

TEST_F(Frame, ReturnsTheClockAfterPainting) {
  write_texture(0, 1, solid);
  SceneText st;
  st.polys = {{0, kFacing}};
  load(0, st);
  vorn::starttimer(0);
  for (int i = 0; i < 100; ++i) vorn::move_world();
  EXPECT_EQ(vorn::DrawWorld(), 100);
}

}  // namespace

namespace {

using engine_test::SceneText;

class FrameMorphs : public engine_test::EngineTest {
 protected:
  FrameMorphs() {
    vorn::InitGrafix();
    vorn::setaspect(128);
    write_set(0, 1);
  }
  // The camera-relative vertices of polygon `p` after one tick and one frame.
  std::vector<vorn::Vertex> moved(const SceneText& st, int p = 0) {
    load(0, st);
    vorn::starttimer(0);
    vorn::move_world();
    vorn::DrawWorld();
    const vorn::Polygon& m = vorn::lworld[0].movpoly[p];
    return {m.v, m.v + m.nvert};
  }
};

TEST_F(FrameMorphs, EntriesComposeInListOrder) {
  SceneText st;
  st.pos = {0, 0, -10};  // camera at z = -10: vertices come out 10 deeper
  st.polys = {{0, {{100, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
  // A quarter turn about z around the origin, then one around (0, 100, 0).
  st.moves = {{1, 5, 1, {0, 0, 0, 0, 0, 9000, 0, 0, 0, 0, 0, 0}}, {1, 5, 1, {0, 0, 0, 0, 0, 9000, 0, 100, 0, 0, 0, 0}}};
  EXPECT_EQ(moved(st), (std::vector<vorn::Vertex>{{0, 100, 10}, {100, 100, 10}, {100, 100, 10}, {100, 100, 10}}));
}

TEST_F(FrameMorphs, EmptyRangeAndNoMovesTransformNothing) {
  SceneText st;
  st.polys = {{0, {{7, 8, 9}, {1, 2, 3}, {4, 5, 6}, {0, 0, 1}}}, {0, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}}};
  const std::vector<vorn::Vertex> still = {{7, 8, 9}, {1, 2, 3}, {4, 5, 6}, {0, 0, 1}};
  EXPECT_EQ(moved(st), still);
  st.moves = {{1, 5, 1, {50, 50, 50, 100, 0, 0, 0, 0, 0, 1, 0, 0}}};  // first 1 > last 0
  EXPECT_EQ(moved(st), still);
  // A translation only, over both polygons.
  st.moves = {{1, 5, 1, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0}}};
  EXPECT_EQ(moved(st, 1), (std::vector<vorn::Vertex>{{2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}}));
}

}  // namespace
