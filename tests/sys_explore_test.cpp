// The explorer: its camera's geometry against the engine's own transform,
// its pictures against the engine drawing the scene directly, and the limit
// it keeps the camera within, over every scene of the data set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grafik/animation.h"
#include "grafik/camera.h"
#include "grafik/hrc.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "host/monitor.h"
#include "host/png.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/text_console.h"
#include "sound/soundmod_setup.h"
#include "support/run_command.h"
#include "sys.h"
#include "sys_explore_camera.h"
#include "system/system.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn::explore;

// Where a camera-space point lies for the engine's angles: the engine's own
// rotation of (point - camera), before any truncation matters much.
Vec3 seen_at(const Vec3& point, const Vec3& camera, const Vec3& angles) {
  vorn::Vertex v{static_cast<int32_t>(std::lround(point[0] - camera[0])),
                 static_cast<int32_t>(std::lround(point[1] - camera[1])),
                 static_cast<int32_t>(std::lround(point[2] - camera[2]))};
  vorn::RotatePoint(v, static_cast<int32_t>(angles[0]), static_cast<int32_t>(angles[1]),
                    static_cast<int32_t>(angles[2]));
  return {double(v.x), double(v.y), double(v.z)};
}

Vec3 along(const Vec3& from, const Vec3& direction, double distance) {
  return {from[0] + direction[0] * distance, from[1] + direction[1] * distance, from[2] + direction[2] * distance};
}

class ExplorerCamera : public testing::Test {
 protected:
  void SetUp() override { vorn::InitGrafix(); }
};

// The axes the explorer moves along are those the engine draws: a point
// straight ahead lands in the middle of the picture, one to the right on
// camera x, one below on camera y.
TEST_F(ExplorerCamera, AxesAreTheEnginesOwn) {
  const Vec3 cases[] = {{0, 0, 0},
                        {9000, 0, 0},
                        {0, 9000, 0},
                        {500, 33000, 35800},
                        {35000, 18000, 1200},
                        {36000, 36000, 36000},
                        {12345, 23456, 34567}};
  const Vec3 camera{120, -340, 560};
  for (const Vec3& angles : cases) {
    SCOPED_TRACE(testing::Message() << angles[0] << "," << angles[1] << "," << angles[2]);
    const Axes a = axes_of(angles);
    const Vec3 ahead = seen_at(along(camera, a.forward, 1000), camera, angles);
    const Vec3 right = seen_at(along(camera, a.right, 1000), camera, angles);
    const Vec3 below = seen_at(along(camera, a.down, 1000), camera, angles);
    const Vec3 expect[] = {{0, 0, 1000}, {1000, 0, 0}, {0, 1000, 0}};
    const Vec3 got[] = {ahead, right, below};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], expect[i][k], 2) << "axis " << i << " coordinate " << k;
  }
}

// A heading read from the engine's angles gives back the same view.
TEST_F(ExplorerCamera, HeadingRoundTripKeepsTheView) {
  const Vec3 cases[] = {{0, 0, 0},         {713, 34213, 35780}, {35555, 0, 0},   {436, 18000, 0}, {1953, 34107, 35343},
                        {33343, 18000, 0}, {35000, 2000, 1000}, {8000, 27000, 0}};
  for (const Vec3& angles : cases) {
    SCOPED_TRACE(testing::Message() << angles[0] << "," << angles[1] << "," << angles[2]);
    const Axes before = axes_of(angles);
    const Axes after = axes_of(angles_of(heading_of(angles)));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(after.forward[k], before.forward[k], 1e-3);
      EXPECT_NEAR(after.right[k], before.right[k], 1e-3);
    }
  }
}

// Yaw turns about the world's vertical and never tilts the horizon; pitch
// looks down when positive (y grows downward); the angles handed to the
// engine are table indices.
TEST_F(ExplorerCamera, WalkerTurnsKeepTheHorizon) {
  for (double yaw : {-7.0, -1.0, 0.0, 0.5, 3.0, 100.0}) {
    SCOPED_TRACE(yaw);
    const Vec3 angles = angles_of({yaw, 0, 0});
    for (double a : angles) EXPECT_TRUE(a >= 0 && a < kTurn) << a;
    const Axes level = axes_of(angles);
    EXPECT_NEAR(level.down[1], 1, 1e-3);
    EXPECT_NEAR(level.forward[1], 0, 1e-3);
    EXPECT_GT(axes_of(angles_of({yaw, 0.3, 0})).forward[1], 0.25);
    EXPECT_LT(axes_of(angles_of({yaw, -kMaxPitch, 0})).forward[1], -0.99);
  }
}

// Whole true turns are taken off before the conversion: the tables' 36000
// is 6.284 radians, so a quarter turn is 9000 * pi / 3.142.
TEST(ExplorerAngles, WrapByTrueTurns) {
  constexpr double pi = 3.14159265358979323846, per_radian = 18000 / 3.142;
  const struct {
    double in, out;
  } cases[] = {{0, 0},
               {pi / 2, pi / 2 * per_radian},
               {-pi / 2, 1.5 * pi * per_radian},
               {2 * pi, 0},
               {5 * pi, pi * per_radian},
               {-1e-20, 0},
               {NAN, 0},
               {INFINITY, 0}};
  for (const auto& c : cases) EXPECT_NEAR(table_angle(c.in), c.out, 1e-6) << c.in;
  EXPECT_LT(table_angle(-1e-9), 36000);
}

// ---- the data set ------------------------------------------------------------

fs::path data_root() { return VORN_BINARY_DIR; }

// The machine with every scene of the data set loaded in the show's order
// (the scene the show leaves out last), as the explorer loads them.
class DataSet : public testing::Test {
 protected:
  void start(pc::View view) {
    vorn::system_globals_reset();
    vorn::grafik_globals_reset();
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = data_root();
    c.view = view;
    machine_.reset();  // the machine before it would become current again after the new one is made
    machine_ = std::make_unique<pc::Machine>(c);
    vorn::InitMemory();
    vorn::InitGrafix();
    for (int i = 0; i < 38; ++i)
      if (i != 4) vorn::LoadWorld(i);
    vorn::LoadWorld(4);
    vorn::inithrc();
    if (view == pc::View::colour) vorn::setpalette(100);
  }
  void TearDown() override {
    vorn::grafik_globals_reset();
    vorn::system_globals_reset();
    machine_.reset();
  }
  std::unique_ptr<pc::Machine> machine_;
};

struct Shot {
  int scene, aspect;  // the focal distance the script sets for it (128 where the show never shows it)
  std::array<int32_t, 6> camera;
  pc::View view = pc::View::mono;
};

std::string camera_text(const std::array<int32_t, 6>& c) {
  std::string s;
  for (int32_t v : c) {
    if (!s.empty()) s += ',';
    s += std::to_string(v);
  }
  return s;
}

// --explore=N --camera=... --paused in virtual time shows, pixel for pixel,
// the picture the engine draws of that scene from that camera at clock 0.
TEST_F(DataSet, PausedExplorerShowsWhatTheEngineDraws) {
  const Shot shots[] = {
      {1, 128, {0, -100, 500, 0, 0, 0}},
      {2, 128, {-130, -230, -399, 36000, 34213, 0}},  // a full turn is a table entry of its own
      {5, 128, {0, 0, 100, 0, 500, 0}},               // the scene the show leaves out
      {12, 250, {200, -150, -400, 500, 1500, 0}},
      {25, 300, {-300, -200, -900, 35500, 2000, 35900}},
      {30, 250, {0, -100, 600, 33343, 18000, 0}},
      {38, 128, {-52, -130, -120, 330, 2177, 123}},
      {14, 250, {-308, -250, -846, 1953, 34107, 35343}, pc::View::colour},
  };
  const fs::path dir = fs::temp_directory_path() / ("vorn_explore_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Shot& s : shots) {
    const std::string cam = camera_text(s.camera);
    SCOPED_TRACE("scene " + std::to_string(s.scene) + " camera " + cam);
    const fs::path dump = dir / "explorer.png", direct = dir / "direct.png";
    // The status line is gone after 3 s of the scene.
    const test_support::Finished run = test_support::run_captured(
        {VORN_PROGRAM, "--explore=" + std::to_string(s.scene), "--camera=" + cam, "--paused", "--display=none",
         "--time=virtual", "--card=none", "--audio=none", "--press=esc@4", "--screen-dump=" + dump.string(),
         s.view == pc::View::colour ? "--view=colour" : "--view=mono"},
        data_root());
    ASSERT_EQ(run.status, 0) << run.err;

    start(s.view);
    vorn::starttimer(s.scene - 1);
    vorn::World& w = vorn::lworld[s.scene - 1];
    for (int k = 0; k < 3; ++k) w.film.pos[k] = static_cast<float>(s.camera[k]);
    for (int k = 0; k < 3; ++k) w.film.ang[k] = static_cast<float>(s.camera[3 + k]);
    vorn::setaspect(s.aspect);
    vorn::DrawWorld();
    vorn::showvs();
    host::write_png(direct, host::screen_image(*machine_, s.view));
    const host::PngImage got = host::read_png(dump), want = host::read_png(direct);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels);
    TearDown();
  }
  fs::remove_all(dir);
}

// Anywhere the explorer lets the camera go, looking any way, with any of the
// three focal distances: no polygon of the scene is farther in camera space
// than the reach the rasteriser is exact within, and the frame is drawn
// (under the sanitizers: without a finding).
TEST_F(DataSet, EveryReachableCameraStaysWithinTheExactReach) {
  start(pc::View::mono);
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> unit(0, 1), turn(-20, 20);  // radians
  for (int slot = 0; slot < 38; ++slot) {
    SCOPED_TRACE("scene " + std::to_string(slot + 1));
    vorn::World& w = vorn::lworld[slot];
    vorn::starttimer(slot);
    const Box reach = reach_of(bounds_of(w));
    std::vector<std::pair<Vec3, Vec3>> cameras;
    // The corners of the reach, looking along the axes and at the full turn.
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 p;
      for (int k = 0; k < 3; ++k) p[k] = (corner >> k & 1) ? reach.hi[k] : reach.lo[k];
      for (Vec3 a : {Vec3{0, 0, 0}, Vec3{36000, 36000, 36000}, Vec3{9000, 27000, 18000}}) cameras.push_back({p, a});
    }
    // Anywhere, three times as far out as the reach: brought inside it.
    for (int i = 0; i < 40; ++i) {
      Vec3 p, a;
      for (int k = 0; k < 3; ++k) {
        const double span = reach.hi[k] - reach.lo[k];
        p[k] = reach.lo[k] - span + 3 * span * unit(random);
        a[k] = table_angle(turn(random));
      }
      cameras.push_back({clamp_to(p, reach), a});
    }
    for (const auto& [pos, ang] : cameras) {
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(pos[k] >= reach.lo[k] && pos[k] <= reach.hi[k]);
      vorn::FreeCamera cam;
      for (int k = 0; k < 3; ++k) cam.pos[k] = static_cast<float>(pos[k]), cam.ang[k] = static_cast<float>(ang[k]);
      vorn::free_camera = &cam;
      for (int focal : kFocalDistances) {
        vorn::setaspect(focal);
        vorn::DrawWorld();
      }
      vorn::free_camera = nullptr;
      int32_t farthest = 0;
      for (int i = 0; i < w.polycount; ++i)
        for (int j = 0; j < w.campoly[i].nvert; ++j)
          for (int32_t c : {w.campoly[i].v[j].x, w.campoly[i].v[j].y, w.campoly[i].v[j].z})
            farthest = std::max(farthest, std::abs(c));
      ASSERT_LT(farthest, kExactReach) << "camera " << pos[0] << "," << pos[1] << "," << pos[2];
    }
  }
}

// ---- the program and its keys --------------------------------------------------

struct KeyPress {
  double at;  // machine seconds
  pc::KeyCode key;
  double hold = 0.1;
};

// One run of the explorer in this process, in virtual time, with keys
// pressed as the keyboard sends them and `checks` run on the program's
// thread once machine time has passed theirs.
struct ExplorerRun {
  std::vector<std::string> console;
  int status = -1;
};
ExplorerRun run_explorer(const Start& start, const std::vector<KeyPress>& keys,
                         std::vector<std::pair<double, std::function<void(pc::Machine&)>>> checks = {},
                         bool card = false) {
  vorn::system_globals_reset();
  vorn::grafik_globals_reset();
  vorn::explore::globals_reset();
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.sound_card = card;
  c.root = data_root();
  pc::Machine machine(c);
  for (const KeyPress& k : keys)
    machine.keyboard().press_at(pc::ticks_for_ms(std::llround(k.at * 1000)), k.key,
                                pc::ticks_for_ms(std::llround(k.hold * 1000)));
  machine.add_poll_hook([&] {
    const double now = pc::ms_for(machine.now()) / 1000.0;
    for (auto& [at, check] : checks)
      if (check && now >= at) std::exchange(check, nullptr)(machine);
  });
  vorn::explore::set_start(start);
  vorn::sound_globals_reset();
  ExplorerRun run;
  try {
    vorn::explore::main();
  } catch (const pc::ProcessExit& e) {
    run.status = e.status;
  }
  for (const std::string& line : machine.console().transcript())
    if (line.rfind("Vorn explorer: SCENE", 0) == 0) run.console.push_back(line.substr(15));
  vorn::grafik_globals_reset();
  vorn::system_globals_reset();
  vorn::sound_globals_reset();
  return run;
}

constexpr pc::KeyCode kEscape{0x01}, kTab{0x0F}, kShift{0x2A}, kSpace{0x39}, kR{0x13}, kW{0x11}, kPadPlus{0x4E},
    kEquals{0x0D}, kMinus{0x0C}, kPageUp{0x49, true};

// Every key that changes what the status line says, in one run: each change
// is reported on the console as the picture shows it. With the card, going
// from scene to scene changes the section's module too.
TEST(ExplorerKeys, EachChangeIsReported) {
  for (bool card : {false, true}) {
    SCOPED_TRACE(card ? "with the card" : "without a card");
    const ExplorerRun run = run_explorer({.scene = 1, .camera = std::nullopt, .paused = false},
                                         {{0.5, kTab},
                                          {1.0, kShift, 1.0},
                                          {1.2, kTab},  // Shift+Tab: back
                                          {1.5, kTab},  // before the first scene: the last
                                          {2.5, kTab},  // Tab after the last: the first
                                          {3.0, kSpace},
                                          {3.5, kPadPlus},
                                          {4.0, kEquals},
                                          {4.5, kPadPlus},  // no focal distance beyond 300
                                          {5.0, kMinus},
                                          {5.5, kR},
                                          {6.0, kSpace},
                                          {7.0, kEscape}},
                                         {}, card);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> expect = {
        "SCENE 1  ROW 1.1  FOCAL 128",
        "SCENE 2  ROWS 2.1 2.4  FOCAL 128",
        "SCENE 1  ROW 1.1  FOCAL 128",
        "SCENE 38  ROW 6.1  FOCAL 128",
        "SCENE 1  ROW 1.1  FOCAL 128",
        "SCENE 1  ROW 1.1  FOCAL 128  PAUSED",
        "SCENE 1  ROW 1.1  FOCAL 250  PAUSED",
        "SCENE 1  ROW 1.1  FOCAL 300  PAUSED",
        "SCENE 1  ROW 1.1  FOCAL 300  PAUSED",
        "SCENE 1  ROW 1.1  FOCAL 250  PAUSED",
        "SCENE 1  ROW 1.1  FOCAL 250  PAUSED  ON ITS PATH",
        "SCENE 1  ROW 1.1  FOCAL 250  ON ITS PATH",
    };
    EXPECT_EQ(run.console, expect);
  }
}

// Paused, the scene clock stands; going on, it runs at the timer's rate. On
// its path the camera is the film's; the next move takes it over from
// there. W walks along the line of sight at an eighth of the scene a
// second; PageUp climbs; the mouse turns right.
TEST(ExplorerKeys, ClockCameraAndMouse) {
  struct Seen {
    int32_t clock = -1;
    bool free = false;
    Vec3 pos{}, ang{};
  };
  Seen seen[8];
  auto look = [&](int i) {
    return [&seen, i](pc::Machine&) {
      seen[i].clock = vorn::clock;
      seen[i].free = vorn::free_camera != nullptr;
      const float* pos = vorn::free_camera ? vorn::free_camera->pos : vorn::lworld[0].film.pos;
      const float* ang = vorn::free_camera ? vorn::free_camera->ang : vorn::lworld[0].film.ang;
      for (int k = 0; k < 3; ++k) seen[i].pos[k] = pos[k], seen[i].ang[k] = ang[k];
    };
  };
  const ExplorerRun run =
      run_explorer({.scene = 1, .camera = std::array<int32_t, 6>{0, -100, 500, 0, 0, 0}, .paused = true},
                   {{1.0, kW, 1.0}, {2.5, kPageUp, 0.5}, {3.5, kSpace}, {5.0, kR}, {6.0, kW, 0.2}, {8.0, kEscape}},
                   {{0.5, look(0)},
                    {0.9, look(1)},
                    {2.2, look(2)},
                    {3.2, look(3)},
                    {4.5, look(4)},
                    {5.5, look(5)},
                    {4.6, [](pc::Machine& m) { m.dos().mouse_moved(600, 0); }},
                    {4.8, look(7)},
                    {6.5, look(6)}});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(seen[0].clock, 0);
  EXPECT_EQ(seen[1].clock, 0);
  EXPECT_NEAR(seen[4].clock, 1000, 20);  // a second after Space
  // Scene 1 spans 6900 units along z, so W goes 862.5 units a second, along +z at angles 0.
  EXPECT_NEAR(seen[2].pos[2] - seen[1].pos[2], 862.5, 20);
  EXPECT_NEAR(seen[2].pos[0], 0, 1e-3);
  EXPECT_NEAR(seen[3].pos[1] - seen[2].pos[1], -862.5 / 2, 20);  // up is -y
  // R: the film's camera, which its own path flies.
  EXPECT_FALSE(seen[5].free);
  // The next move starts from where the path had the camera.
  EXPECT_TRUE(seen[6].free);
  // 600 mickeys are 90 degrees: the old right is straight ahead.
  const Axes before = axes_of(seen[4].ang), after = axes_of(seen[7].ang);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after.forward[k], before.right[k], 0.02) << k;
}

// With a card the section's module plays, and the scene clock runs at about
// half the timer's rate, as in the show; the walk keeps the machine's pace.
TEST(ExplorerKeys, WithTheCardTheMusicHalvesTheSceneClock) {
  int32_t clock_at_2s = -1;
  float z_before = 0, z_after = 0;
  const ExplorerRun run =
      run_explorer({.scene = 1, .camera = std::array<int32_t, 6>{0, -100, 500, 0, 0, 0}, .paused = false},
                   {{0.5, kW, 1.0}, {3.0, kEscape}},
                   {{0.4, [&](pc::Machine&) { z_before = vorn::free_camera->pos[2]; }},
                    {1.7, [&](pc::Machine&) { z_after = vorn::free_camera->pos[2]; }},
                    {2.0, [&](pc::Machine&) { clock_at_2s = vorn::clock; }}},
                   true);
  ASSERT_EQ(run.status, 0);
  EXPECT_NEAR(clock_at_2s, 1000, 150);
  EXPECT_NEAR(z_after - z_before, 862.5, 20);
}

// The scene and row names the on-screen line gives come from the script.
TEST(ExplorerScript, RowsAndFocalDistancesOfScenes) {
  const struct {
    int slot;
    const char* rows;
    int aspect;
  } cases[] = {{0, "1.1", 128},  {1, "2.1 2.4", 128}, {4, "", 128},    {5, "2.5 2.6 5.2", 128},
               {11, "4.2", 250}, {24, "4.15", 300},   {37, "6.1", 128}};
  for (const auto& c : cases) {
    EXPECT_EQ(rows_of(c.slot), c.rows) << c.slot;
    EXPECT_EQ(aspect_of(c.slot), c.aspect) << c.slot;
  }
}

}  // namespace
