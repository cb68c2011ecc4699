// The angle tables, the tick's moves, and starting a scene.
#include "grafik_fixture.h"
#include "pc/text_console.h"

namespace {

using engine_test::EngineTest;
using engine_test::SceneText;

TEST(AngleTables, ReferenceEntries) {
  vorn::InitGrafix();
  EXPECT_EQ(vorn::bi, 18);
  struct Case {
    int i;
    float s, c;
  };
  const Case cases[] = {
      {0, 0.0f, 1.0f},
      {100, 0.017454669f, 0.99984765f},
      {9000, 1.0f, -0.00020367320f},
      {18000, -0.00040734641f, -0.99999994f},
      {27000, -0.99999982f, 0.00061101955f},
      {36000, 0.00081469276f, 0.99999964f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(vorn::sintbl[c.i], c.s);
    EXPECT_EQ(vorn::costbl[c.i], c.c);
  }
  // Exact where it matters: the zero angle and the rounded quarter turn.
  EXPECT_EQ(vorn::sintbl[0], 0.0f);
  EXPECT_EQ(vorn::costbl[0], 1.0f);
  EXPECT_EQ(vorn::sintbl[9000], 1.0f);
  EXPECT_LT(vorn::costbl[9000], 0.0f);
  EXPECT_GT(vorn::sintbl[36000], 0.0f);
}

class Tick : public EngineTest {
 protected:
  // A scene of two quads with textures 0..5 in set 0.
  void start_with(std::vector<SceneText::MoveText> moves, std::array<int, 6> camera = {}) {
    SceneText st;
    st.texcount = 6;
    st.pos = {camera[0], camera[1], camera[2]};
    st.ang = {camera[3], camera[4], camera[5]};
    const std::vector<vorn::Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    st.polys = {{3, quad}, {0, quad}};
    st.moves = std::move(moves);
    write_set(0, 6);
    load(0, st);
    vorn::starttimer(0);
  }
  static vorn::Film& film() { return vorn::lworld[0].film; }
  static void ticks(int n) {
    for (int i = 0; i < n; ++i) vorn::move_world();
  }
};

TEST_F(Tick, BeforeAnySceneOnlyTheClockRuns) {
  vorn::block.count = 5;
  vorn::move_world();
  EXPECT_EQ(vorn::clock, 1);
  EXPECT_EQ(vorn::block.count, 0);
}

TEST_F(Tick, CameraFlight) {
  start_with({{1, 1000, 0, {2000, 0, -4000, 200, -200, 0, 0, 0, 0, 0, 0, 0}}}, {0, 0, 0, 35998, 1, 0});
  ticks(1);
  EXPECT_EQ(film().pos[0], -1.0f);
  EXPECT_EQ(film().pos[2], 2.0f);
  EXPECT_EQ(film().ang[0], 35999.0f);
  EXPECT_EQ(film().ang[1], 0.0f);
  ticks(1);
  EXPECT_EQ(film().ang[1], 36000.0f);  // -1 wraps to a full turn
  // From 35999.5 the next step reaches 36000.5, which becomes 0: the excess is dropped.
  film().ang[0] = 35999.5f;
  ticks(1);
  EXPECT_EQ(film().ang[0], 0.0f);
  EXPECT_EQ(film().pos[0], -3.0f);
}

TEST_F(Tick, TextureCyclingStepsThroughItsRange) {
  start_with({{1, 1000, 2, {3, 5, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
  const int32_t& t = vorn::lworld[0].srcpoly[0].texture;
  struct Step {
    int at;
    int32_t texture;
  };
  const Step steps[] = {{99, 3}, {100, 4}, {199, 4}, {200, 5}, {300, 3}, {400, 4}};
  int now = 0;
  for (const Step& s : steps) {
    ticks(s.at - now);
    now = s.at;
    EXPECT_EQ(t, s.texture) << "tick " << s.at;
  }
  // Restarting the scene does not undo it.
  vorn::starttimer(0);
  EXPECT_EQ(t, 4);
}

TEST_F(Tick, FixedTransformsGiveEntriesInMoveOrder) {
  start_with({{1, 10, 1, {1, 2, 3, 100, 200, 300, 7, 8, 9, 0, 1, 0}},
              {5, 10, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
              {1, 10, 1, {4, 5, 6, 0, 0, 0, 0, 0, 0, 1, 1, 0}}});
  ticks(1);
  ASSERT_EQ(vorn::block.count, 2);
  const vorn::MorphEntry& a = vorn::block.entry[0];
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(a.last, 1);
  EXPECT_EQ(a.off[2], 3.0f);
  EXPECT_EQ(a.ang[1], 200.0f);
  EXPECT_EQ(a.pivot[0], 7.0f);
  EXPECT_EQ(vorn::block.entry[1].off[0], 4.0f);
  ticks(10);  // past their windows: the list empties
  EXPECT_EQ(vorn::block.count, 0);
}

TEST_F(Tick, MovingTransformAccumulates) {
  start_with({{1, 800000, 3, {2000, 0, 0, 20, 0, -20, 0, 0, 0, 0, 1, -1}}});
  ticks(1);
  const vorn::MorphEntry& e = vorn::block.entry[0];
  // par[0] drives z; the angle about x turns by 1 per tick, about z by -1.
  EXPECT_EQ(e.off[2], 1.0f);
  EXPECT_EQ(e.off[0], 0.0f);
  EXPECT_EQ(e.ang[0], 1.0f);
  // acc[5] went below 0 and was set to a full turn after the entry.
  EXPECT_EQ(e.ang[2], -1.0f);
  EXPECT_EQ(film().moves[0].acc[5], 720000);
  // acc[3] runs up to 720000 (angle 36000) and on to 720020 (angle 36001),
  // and only then returns to 0.
  film().moves[0].acc[3] = 720000 - 20;
  ticks(1);
  EXPECT_EQ(e.ang[0], 36000.0f);
  EXPECT_EQ(film().moves[0].acc[3], 720000);
  ticks(1);
  EXPECT_EQ(e.ang[0], 36001.0f);
  EXPECT_EQ(film().moves[0].acc[3], 0);
  EXPECT_EQ(e.off[2], 3.0f);
}

TEST_F(Tick, TakeoverAtFrom) {
  start_with(
      {{1, 10, 3, {0, 0, 2000, 20, 0, 0, 0, 0, 0, 0, 1, -1}}, {5, 20, 3, {0, 0, 2000, 0, 0, 0, 0, 0, 0, 0, 1, 0}}});
  ticks(4);
  EXPECT_EQ(film().moves[0].acc[0], 8000);
  ticks(1);  // tick 5: move 1 starts from move 0's accumulators (now 5 ticks in)
  EXPECT_EQ(film().moves[1].acc[0], 10000 + 2000);
  EXPECT_EQ(film().moves[1].acc[3], 100);
  EXPECT_EQ(vorn::block.entry[1].off[0], 6.0f);
  ticks(1);  // no second takeover
  EXPECT_EQ(film().moves[1].acc[0], 14000);
}

TEST_F(Tick, StarttimerRestartsTheAnimation) {
  start_with(
      {{1, 1000, 0, {2000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {1, 1000, 3, {2000, 0, 0, 20, 0, 0, 0, 0, 0, 0, 1, -1}}});
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) {
    vorn::move_world();
    first.push_back(film().pos[0]);
    first.push_back(vorn::block.entry[0].off[2]);
  }
  machine.console().set_border(3);
  vorn::starttimer(0);
  EXPECT_EQ(vorn::clock, 0);
  EXPECT_EQ(vorn::start, 1);
  EXPECT_EQ(machine.console().border(), 0);
  std::vector<float> again;
  for (int i = 0; i < 5; ++i) {
    vorn::move_world();
    again.push_back(film().pos[0]);
    again.push_back(vorn::block.entry[0].off[2]);
  }
  EXPECT_EQ(again, first);
}

TEST_F(Tick, DirectModifier) {
  start_with({});
  vorn::DirectModifier(1);
  EXPECT_EQ(vorn::lworld[0].srcpoly[0].texture, 3);
  vorn::DirectModifier(0);
  EXPECT_EQ(vorn::lworld[0].srcpoly[0].texture, 14);
}

}  // namespace
