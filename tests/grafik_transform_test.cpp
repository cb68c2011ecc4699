// Camera and object transforms, near-plane clipping and projection, on
// polygon records made in the test.
#include <vector>

#include "grafik/camera.h"
#include "grafik/clip.h"
#include "grafik/morph.h"
#include "grafik/project.h"
#include "grafik/view.h"
#include "grafik_fixture.h"

namespace vorn {
// Shown by failing expectations.
inline void PrintTo(const Vertex& v, std::ostream* o) { *o << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
}  // namespace vorn

namespace {

using vorn::Polygon;
using vorn::Vertex;

std::vector<Vertex> vertices(const Polygon& p) { return {p.v, p.v + p.nvert}; }

Polygon polygon(std::vector<Vertex> v, int32_t texture = 0) {
  Polygon p{};
  p.nvert = static_cast<int32_t>(v.size());
  p.texture = texture;
  for (size_t i = 0; i < v.size(); ++i) p.v[i] = v[i];
  return p;
}

// A World over arrays owned by the test.
struct Rig {
  std::vector<Polygon> src, mov, cam, clip, proj;
  vorn::World w{};
  explicit Rig(std::vector<Polygon> polys)
      : src(polys), mov(polys), cam(polys), clip(polys.size()), proj(polys.size()) {
    w.polycount = static_cast<int32_t>(polys.size());
    w.srcpoly = src.data();
    w.movpoly = mov.data();
    w.campoly = cam.data();
    w.clippoly = clip.data();
    w.projpoly = proj.data();
  }
};

class Transform : public ::testing::Test {
 protected:
  Transform() { vorn::InitGrafix(); }
};

TEST_F(Transform, CameraRotation) {
  struct Case {
    const char* name;
    std::array<int32_t, 3> ang;
    Vertex in, out;
  };
  const Case cases[] = {
      {"no angles", {0, 0, 0}, {12, -7, 300}, {12, -7, 300}},
      {"quarter about x", {9000, 0, 0}, {0, 0, 100}, {0, -100, 0}},
      {"quarter about y", {0, 9000, 0}, {0, 0, 100}, {100, 0, 0}},
      {"quarter about z", {0, 0, 9000}, {100, 0, 0}, {0, 100, 0}},
      {"origin stays", {1234, 20000, 35000}, {0, 0, 0}, {0, 0, 0}},
      // cos 18000 = -0.99999994: 1 * -0.99999994 truncates to 0, not -1.
      {"truncation toward zero", {18000, 0, 0}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r({polygon({c.in}, 7)});
    r.w.camang[0] = c.ang[0];
    r.w.camang[1] = c.ang[1];
    r.w.camang[2] = c.ang[2];
    vorn::RotateWorld(r.w);
    EXPECT_EQ(vertices(r.cam[0]), std::vector<Vertex>{c.out});
    EXPECT_EQ(r.cam[0].texture, 7);
    EXPECT_EQ(vertices(r.mov[0]), std::vector<Vertex>{c.in});
  }
}

TEST_F(Transform, CameraRotationTurnsEachVertexAsAlone) {
  // Five vertices: two pairs, which may be turned two at a time, and one
  // left over; results out of range give the integer indefinite either way.
  const std::vector<Vertex> in = {
      {12, -7, 300}, {0, 1, 0}, {INT32_MAX, INT32_MIN, 5}, {-2000000000, 2000000000, 2000000000}, {100, 0, -100}};
  for (const std::array<int32_t, 3> ang : {std::array<int32_t, 3>{1234, 20000, 35000}, {18000, 9000, 27000}}) {
    Rig r({polygon(in)});
    r.w.camang[0] = ang[0];
    r.w.camang[1] = ang[1];
    r.w.camang[2] = ang[2];
    vorn::RotateWorld(r.w);
    for (size_t j = 0; j < in.size(); ++j) {
      Vertex alone = in[j];
      vorn::RotatePoint(alone, ang[0], ang[1], ang[2]);
      EXPECT_EQ(r.cam[0].v[j], alone) << "vertex " << j << ", angles " << ang[0] << " " << ang[1] << " " << ang[2];
    }
  }
}

TEST_F(Transform, InitAndMoveWorld) {
  Rig r({polygon({{1, 2, 3}, {4, 5, 6}}, 2)});
  r.mov[0] = {};
  r.w.campos[0] = 1;
  r.w.campos[1] = 2;
  r.w.campos[2] = 3;
  vorn::InitWorld(r.w);
  vorn::MoveWorld(r.w);
  EXPECT_EQ(vertices(r.mov[0]), (std::vector<Vertex>{{0, 0, 0}, {3, 3, 3}}));
  EXPECT_EQ(r.mov[0].texture, 2);
}

TEST_F(Transform, MorfObj) {
  struct Case {
    const char* name;
    std::array<int32_t, 9> args;  // ax ay az tx ty tz px py pz
    std::array<int32_t, 3> campos;
    Vertex in, out;  // camera-relative
  };
  const Case cases[] = {
      {"identity", {0, 0, 0, 0, 0, 0, 5, 6, 7}, {1, 2, 3}, {10, 20, 30}, {10, 20, 30}},
      {"vertex at the pivot is only translated", {100, 200, 300, 1, 2, 3, 5, 6, 7}, {0, 0, 0}, {5, 6, 7}, {6, 8, 10}},
      // 100 along +x from the pivot turns to 100 along +y: x' = trunc(100 * -0.0002037) = 0.
      {"quarter about z", {0, 0, 9000, 0, 0, 0, 50, 0, 0}, {0, 0, 0}, {150, 0, 0}, {50, 100, 0}},
      {"camera offset", {0, 0, 9000, 0, 0, 0, 50, 0, 0}, {10, 0, 0}, {140, 0, 0}, {40, 100, 0}},
      // An angle one step past the turn is taken as 0.
      {"36001 is 0", {36001, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 100}, {0, 0, 100}},
      {"below 0 is a full turn", {0, 0, -5, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {1000, 0, 0}, {999, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r({polygon({c.in})});
    for (int k = 0; k < 3; ++k) r.w.campos[k] = c.campos[k];
    const auto& a = c.args;
    vorn::MorfObj(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], 0, r.w);
    EXPECT_EQ(vertices(r.mov[0]), std::vector<Vertex>{c.out});
  }
}

TEST_F(Transform, TwoMorphsCompose) {
  // First a quarter turn about z around the origin, then one around (0, 100, 0):
  // (100, 0, 0) -> (0, 100, 0), which sits at the second pivot and stays.
  Rig r({polygon({{100, 0, 0}, {0, 0, 0}})});
  vorn::MorfObj(0, 0, 9000, 0, 0, 0, 0, 0, 0, 0, r.w);
  vorn::MorfObj(0, 0, 9000, 0, 0, 0, 0, 100, 0, 0, r.w);
  // (0, 0, 0) stays at the first pivot, then turns about (0, 100, 0) to
  // (100, 100, 0): x' = trunc(-100 * -1.0) = 100, y' = trunc(-100 * -0.0002037) + 100.
  EXPECT_EQ(vertices(r.mov[0]), (std::vector<Vertex>{{0, 100, 0}, {100, 100, 0}}));
}

TEST_F(Transform, WriteBackObj) {
  Rig r({polygon({{1, 1, 1}})});
  r.mov[0] = polygon({{5, 6, 7}});
  r.w.campos[0] = 10;
  vorn::WriteBackObj(0, r.w);
  EXPECT_EQ(vertices(r.src[0]), (std::vector<Vertex>{{15, 6, 7}}));
}

TEST(Clip, Cases) {
  struct Case {
    const char* name;
    std::vector<Vertex> in, out;
  };
  const Case cases[] = {
      {"wholly in front turns by one",
       {{0, 0, 1}, {5, 0, 1}, {5, 5, 2}, {0, 5, 2}},
       {{5, 0, 1}, {5, 5, 2}, {0, 5, 2}, {0, 0, 1}}},
      {"wholly behind", {{0, 0, -1}, {5, 0, -1}, {5, 5, -2}, {0, 5, -2}}, {}},
      // Edge (0,0,3)-(10,10,-4): t = 3/7, 4.2857 truncates to 4; back over
      // (10,10,-4)-(0,10,3) at t = 4/7: x = 10 - 5.714 = 4.28.
      {"crossing toward +", {{0, 0, 3}, {10, 10, -4}, {0, 10, 3}}, {{4, 4, 0}, {4, 10, 0}, {0, 10, 3}, {0, 0, 3}}},
      {"crossing toward -",
       {{0, 0, 3}, {-10, -10, -4}, {0, -10, 3}},
       {{-4, -4, 0}, {-4, -10, 0}, {0, -10, 3}, {0, 0, 3}}},
      {"crossing (20, 0, 0)",
       {{10, 20, 10}, {30, -20, -10}, {10, -20, 10}},
       {{20, 0, 0}, {20, -20, 0}, {10, -20, 10}, {10, 20, 10}}},
      {"one vertex behind gives five",
       {{0, 0, 10}, {10, 0, -10}, {10, 10, 10}, {0, 10, 10}},
       {{5, 0, 0}, {10, 5, 0}, {10, 10, 10}, {0, 10, 10}, {0, 0, 10}}},
      {"three behind gives three",
       {{0, 0, 10}, {10, 0, -10}, {10, 10, -10}, {0, 10, -10}},
       {{5, 0, 0}, {0, 5, 0}, {0, 0, 10}}},
      // The on-plane vertex comes twice: as the end point, then as the crossing.
      {"on-plane vertex doubled",
       {{0, 0, 10}, {10, 0, 0}, {10, 10, -10}, {0, 10, 10}},
       {{10, 0, 0}, {10, 0, 0}, {5, 10, 0}, {0, 10, 10}, {0, 0, 10}}},
      // Vertices 1 and 3 on the plane, 0 and 2 in front: six points, the first five kept.
      {"more than five keeps the first five",
       {{0, 0, 10}, {10, 0, 0}, {10, 10, 10}, {0, 10, 0}},
       {{10, 0, 0}, {10, 0, 0}, {10, 10, 10}, {0, 10, 0}, {0, 10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r({polygon(c.in, 5)});
    vorn::ClipWorld(r.w);
    EXPECT_EQ(vertices(r.clip[0]), c.out);
    EXPECT_EQ(r.clip[0].texture, 5);
    EXPECT_EQ(r.cam[0].v[c.in.size()], c.in[0]);  // the closing copy
  }
}

TEST(Project, Cases) {
  struct Case {
    const char* name;
    int32_t f;
    Vertex in, out;
  };
  const Case cases[] = {
      {"on the plane", 128, {37, -12, 0}, {37, -12, 0}},
      {"half way", 128, {100, 50, 128}, {50, 25, 128}},
      {"small negative truncates to 0", 128, {-3, 3, 300}, {0, 0, 300}},
      {"toward zero on both sides", 128, {-7, 7, 300}, {-2, 2, 300}},
      {"a focal distance never set", 0, {5, 5, 0}, {0, 0, 0}},
      {"depth and focal distance cancel", 128, {5, -5, -128}, {0, 0, -128}},
      {"the product wraps, then the quotient by -1", 128, {16777216, 1, -129}, {INT32_MIN, -128, -129}},
      {"a product that wraps negative", 256, {8388608, -8388609, 768}, {-2097152, 2097151, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r({polygon({c.in}, 9)});
    r.clip[0] = polygon({c.in}, 9);
    vorn::setaspect(c.f);
    vorn::ProjectWorld(r.w);
    EXPECT_EQ(vertices(r.proj[0]), std::vector<Vertex>{c.out});
    EXPECT_EQ(r.proj[0].texture, 9);
  }
  Rig empty({polygon({})});
  empty.proj[0].nvert = 3;
  vorn::ProjectWorld(empty.w);
  EXPECT_EQ(empty.proj[0].nvert, 0);
}

// ViewWorld against RotateWorld, ClipWorld and ProjectWorld one after
// another, in both its ways, on random polygons: in front, cut by the plane,
// on it and behind it, of 0 to 4 vertices, with coordinates whose products
// wrap or whose turns leave the integer range, and focal distances the
// divisor may be zero with. Every slot of the three arrays must agree,
// those past nvert included.
TEST_F(Transform, ViewWorldIsRotateClipProject) {
  uint32_t seed = 2024;
  auto next = [&] { return seed = seed * 1664525 + 1013904223; };
  auto coordinate = [&](int kind) -> int32_t {
    switch (kind) {
      case 0: return static_cast<int32_t>(next() % 4001) - 2000;  // a scene's range
      case 1: return static_cast<int32_t>(next() % 41) - 20;      // near the plane
      case 2: return static_cast<int32_t>(next());                // anything
      default: return next() % 2 ? INT32_MAX : INT32_MIN;
    }
  };
  std::vector<Polygon> polys(400);
  for (Polygon& p : polys) {
    for (int32_t& word : reinterpret_cast<int32_t(&)[17]>(p)) word = static_cast<int32_t>(next());  // stale slots
    p.nvert = static_cast<int32_t>(next() % 5);
    p.texture = static_cast<int32_t>(next() % 40);
    const int kind = next() % 8 < 6 ? 0 : static_cast<int>(next() % 4);
    for (int j = 0; j < p.nvert; ++j) p.v[j] = {coordinate(kind), coordinate(kind), coordinate(kind)};
  }
  const std::array<int32_t, 3> angles[] = {{0, 0, 0}, {9000, 0, 27000}, {1234, 20000, 35000}, {-5, 36001, 18000}};
  for (const auto& ang : angles)
    for (int32_t f : {128, 250, 300, 0, -7, INT32_MAX}) {
      SCOPED_TRACE(testing::Message() << "angles " << ang[0] << " " << ang[1] << " " << ang[2] << ", f " << f);
      vorn::setaspect(f);
      Rig want(polys);
      for (int k = 0; k < 3; ++k) want.w.camang[k] = ang[k];
      vorn::RotateWorld(want.w);
      vorn::ClipWorld(want.w);
      vorn::ProjectWorld(want.w);
      for (vorn::ViewLanes lanes : {vorn::ViewLanes::widest, vorn::ViewLanes::plain}) {
        SCOPED_TRACE(lanes == vorn::ViewLanes::widest ? "widest" : "plain");
        Rig got(polys);
        for (int k = 0; k < 3; ++k) got.w.camang[k] = ang[k];
        vorn::UseViewLanes(lanes);
        vorn::ViewWorld(got.w);
        vorn::UseViewLanes(vorn::ViewLanes::widest);
        for (size_t i = 0; i < polys.size(); ++i) {
          ASSERT_EQ(std::memcmp(&got.cam[i], &want.cam[i], sizeof(Polygon)), 0) << "campoly " << i;
          ASSERT_EQ(std::memcmp(&got.clip[i], &want.clip[i], sizeof(Polygon)), 0) << "clippoly " << i;
          ASSERT_EQ(std::memcmp(&got.proj[i], &want.proj[i], sizeof(Polygon)), 0) << "projpoly " << i;
        }
      }
    }
}

TEST_F(Transform, PlaceWorldIsInitAndMoveWorld) {
  std::vector<Polygon> polys = {polygon({{1, 2, 3}, {INT32_MIN, INT32_MAX, 0}}, 4), polygon({}, 1),
                                polygon({{7, 8, 9}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 2)};
  Rig want(polys), got(polys);
  for (Rig* r : {&want, &got}) {
    r->w.campos[0] = 5;
    r->w.campos[1] = -6;
    r->w.campos[2] = 7;
  }
  vorn::InitWorld(want.w);
  vorn::MoveWorld(want.w);
  vorn::PlaceWorld(got.w);
  for (size_t i = 0; i < polys.size(); ++i) EXPECT_EQ(std::memcmp(&got.mov[i], &want.mov[i], sizeof(Polygon)), 0) << i;
}

}  // namespace
