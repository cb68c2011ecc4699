// The forge's authoring helpers against the show's own engine: camera flights
// made from key poses arrive where the keys say and look at what they name,
// with the horizon level; a quad shows its texture upright and unmirrored;
// the texture file layout is the one the loader reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grafik/animation.h"
#include "grafik/camera.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/vscreen.h"
#include "tests/grafik_fixture.h"
#include "tools/forge/files.h"
#include "tools/forge/scene.h"

namespace {

using forge::Key;
using forge::V3;

class ForgeAuthoring : public engine_test::EngineTest {
 protected:
  ForgeAuthoring() { vorn::InitGrafix(); }
  // Writes a one-texture set 0 and the scene as slot 0, loads and starts it.
  void start(const forge::Scene& s, const forge::Picture& texture) {
    dir.write("data/tex01.raw", bytes(forge::texture_file(texture, "test")));
    dir.write("data/scene1.wrl", s.text(0));
    vorn::LoadWorld(0);
    vorn::starttimer(0);
  }
  static std::string bytes(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }
  // A point of world space in the camera space of the engine's current frame.
  static vorn::Vertex seen(V3 p) {
    const vorn::Film& f = vorn::lworld[0].film;
    vorn::Vertex v{static_cast<int32_t>(p.x) - static_cast<int32_t>(f.pos[0]),
                   static_cast<int32_t>(p.y) - static_cast<int32_t>(f.pos[1]),
                   static_cast<int32_t>(p.z) - static_cast<int32_t>(f.pos[2])};
    vorn::RotatePoint(v, static_cast<int32_t>(f.ang[0]), static_cast<int32_t>(f.ang[1]),
                      static_cast<int32_t>(f.ang[2]));
    return v;
  }
};

struct Flight {
  const char* name;
  std::vector<std::pair<V3, V3>> keys;  // camera position, the point it looks at
};

// Each key 1500 ticks after the one before.
const Flight kFlights[] = {
    {"straight ahead", {{{0, -100, -500}, {0, -100, 1000}}, {{0, -100, 500}, {0, -100, 2000}}}},
    {"round a point, through looking back",
     {{{0, -200, -800}, {0, 0, 0}},
      {{800, -200, 0}, {0, 0, 0}},
      {{0, -200, 800}, {0, 0, 0}},
      {{-800, -200, 0}, {0, 0, 0}}}},
    {"looking down to the side", {{{0, -600, 0}, {600, 0, 100}}, {{0, -600, 0}, {-100, 0, 600}}}},
    {"climbing while turning", {{{0, 0, 0}, {0, 0, 900}}, {{300, -500, 300}, {900, -300, 900}}}},
};

TEST_F(ForgeAuthoring, FlightsArriveAtTheirKeysLookingAtTheirTargetsWithTheHorizonLevel) {
  for (const Flight& fl : kFlights) {
    SCOPED_TRACE(fl.name);
    forge::Scene s(fl.name, 0, 1);
    s.quad({-50, -50, 3000}, {100, 0, 0}, {0, 100, 0}, 0);
    std::vector<Key> keys;
    for (size_t k = 0; k < fl.keys.size(); ++k)
      keys.push_back({static_cast<int>(1500 * k), forge::look_at(fl.keys[k].first, fl.keys[k].second)});
    s.camera(keys.front().pose);
    s.fly(keys, 2);
    start(s, forge::Picture(128, 128, 20));
    int tick = 0;
    for (size_t k = 0; k < fl.keys.size(); ++k) {
      for (; tick < static_cast<int>(1500 * k); ++tick) {
        vorn::move_world();
        if (tick % 100 == 0) {
          // All the way, the world's up is up on the screen: no sideways part.
          vorn::Vertex up{0, -1000, 0};
          const vorn::Film& f = vorn::lworld[0].film;
          vorn::RotatePoint(up, static_cast<int32_t>(f.ang[0]), static_cast<int32_t>(f.ang[1]),
                            static_cast<int32_t>(f.ang[2]));
          EXPECT_LT(std::abs(up.x), 0.1 * std::hypot(up.x, up.y) + 2) << "tick " << tick;
        }
      }
      const vorn::Film& f = vorn::lworld[0].film;
      V3 at = fl.keys[k].first, target = fl.keys[k].second;
      EXPECT_NEAR(f.pos[0], at.x, 1.5) << "key " << k;
      EXPECT_NEAR(f.pos[1], at.y, 1.5) << "key " << k;
      EXPECT_NEAR(f.pos[2], at.z, 1.5) << "key " << k;
      // The target lies ahead on the axis of view: within a degree of it.
      vorn::Vertex t = seen(target);
      ASSERT_GT(t.z, 0) << "key " << k;
      EXPECT_LT(std::hypot(t.x, t.y), 0.02 * t.z) << "key " << k;
      // A point straight above the target is straight up on the screen.
      vorn::Vertex up = seen(target + V3{0, -200, 0});
      EXPECT_LT(up.y, t.y) << "key " << k;
      EXPECT_LT(std::abs(up.x - t.x), 0.03 * std::abs(up.y - t.y) + 2) << "key " << k;
    }
  }
}

TEST_F(ForgeAuthoring, AQuadShowsItsTextureUprightAndUnmirrored) {
  // Quadrants of distinct colours: top-left 20, top-right 40, bottom-left 60, bottom-right 80.
  forge::Picture tex(128, 128);
  for (int v = 0; v < 128; ++v)
    for (int u = 0; u < 128; ++u) tex.at(u, v) = static_cast<uint8_t>(20 + 20 * (u >= 64) + 40 * (v >= 64));
  forge::Scene s("one quad", 0, 1);
  s.quad({-150, -100, 300}, {300, 0, 0}, {0, 200, 0}, 0);  // seen straight on from the origin
  s.camera(forge::look_at({0, 0, 0}, {0, 0, 300}));
  start(s, tex);
  vorn::setaspect(128);
  vorn::move_world();
  vorn::DrawWorld();
  auto pixel = [](int x, int y) { return vorn::vs[(y + 100) * 320 + (x + 160)]; };
  EXPECT_EQ(pixel(-30, -20), 20);
  EXPECT_EQ(pixel(30, -20), 40);
  EXPECT_EQ(pixel(-30, 20), 60);
  EXPECT_EQ(pixel(30, 20), 80);
}

TEST_F(ForgeAuthoring, TheTextureFileCarriesPaletteAndTexelsWhereTheLoaderReadsThem) {
  forge::Picture tex(128, 128);
  for (int v = 0; v < 128; ++v)
    for (int u = 0; u < 128; ++u) tex.at(u, v) = static_cast<uint8_t>(u + v);
  forge::Scene s("one quad", 0, 1);
  s.quad({-50, -50, 300}, {100, 0, 0}, {0, 100, 0}, 0);
  s.camera(forge::look_at({0, 0, 0}, {0, 0, 300}));
  start(s, tex);
  const uint8_t* block = vorn::tex.ref[0][0];
  ASSERT_NE(block, nullptr);
  for (int v : {0, 1, 64, 127})
    for (int u : {0, 5, 127}) EXPECT_EQ(block[128 * v + u], static_cast<uint8_t>(u + v)) << u << "," << v;
  const forge::Palette& pal = forge::palette();
  for (int i : {0, 1, 11, 255})
    for (int c = 0; c < 4; ++c) EXPECT_EQ(vorn::palette[i][c], pal[4 * i + c]) << i;
}

}  // namespace
