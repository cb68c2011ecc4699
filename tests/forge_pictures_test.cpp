// The forged pictures: every scene loads with the show's own reader within the
// format's limits, every texture and text picture file is whole, the forge
// writes the same bytes on every run, and every scene run of the script shows
// a picture (neither black nor white) at its first, middle and last frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "grafik/animation.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "pc/machine.h"
#include "support/run_command.h"
#include "tests/grafik_fixture.h"
#include "tools/forge/script_runs.h"

namespace {

namespace fs = std::filesystem;

fs::path data_dir() { return fs::path(VORN_BINARY_DIR) / "data"; }

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The show's scenes are 0..37 without 4, but every slot's file is written.
constexpr int kSceneFiles = 38;
constexpr int kTextPictures = 121;

// A machine whose files are the forged data set, with all scenes loaded.
class ForgedScenes : public ::testing::Test {
 protected:
  ForgedScenes() : machine_(config()) {
    vorn::grafik_globals_reset();
    vorn::InitMemory();
    vorn::InitGrafix();
  }
  ~ForgedScenes() override { vorn::grafik_globals_reset(); }
  static pc::MachineConfig config() {
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = VORN_BINARY_DIR;
    return c;
  }
  // LoadWorld ends the program on a file it refuses; that is a failure here.
  static bool load(int scene) {
    try {
      vorn::LoadWorld(scene);
      return true;
    } catch (const pc::ProcessExit&) {
      return false;
    }
  }

 private:
  pc::Machine machine_;
};

TEST_F(ForgedScenes, EverySceneLoadsWithinTheFormatsLimits) {
  for (int scene = 0; scene < kSceneFiles; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    ASSERT_TRUE(load(scene));
    const vorn::World& w = vorn::lworld[scene];
    EXPECT_GE(w.texcount, 1);
    EXPECT_LE(w.texcount, 40);
    EXPECT_GE(w.texset, 0);
    EXPECT_LE(w.texset, 29);
    EXPECT_EQ(vorn::LoadedTextures(w.texset), w.texcount);  // one count for every scene of a set
    ASSERT_GE(w.polycount, 1);
    for (int i = 0; i < w.polycount; ++i) {
      EXPECT_EQ(w.srcpoly[i].nvert, 4) << "polygon " << i;  // the engine draws only quads
      EXPECT_GE(w.srcpoly[i].texture, 0);
      EXPECT_LT(w.srcpoly[i].texture, w.texcount) << "polygon " << i;
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(w.film.ang[k], 0.0f);
      EXPECT_LE(w.film.ang[k], 36000.0f);
    }
    ASSERT_LE(w.film.movecount, 40);
    for (int j = 0; j < w.film.movecount; ++j) {
      const vorn::Move& m = w.film.moves[j];
      SCOPED_TRACE("move " + std::to_string(j));
      EXPECT_LE(m.from, m.to);
      if (m.kind == vorn::kFixedTransform || m.kind == vorn::kMovingTransform) {
        EXPECT_GE(m.par[9], 0);
        EXPECT_LE(m.par[9], m.par[10]);
        EXPECT_LT(m.par[10], w.polycount);
      }
      if (m.kind == vorn::kFixedTransform) {
        for (int k = 3; k < 6; ++k) EXPECT_TRUE(m.par[k] >= 0 && m.par[k] <= 36000);
      }
      if (m.kind == vorn::kMovingTransform) {
        EXPECT_LT(m.par[11], w.film.movecount);
      }
      if (m.kind == vorn::kTextureCycle) {
        EXPECT_GE(m.par[2], 1);
        EXPECT_GE(m.par[0], 0);
        EXPECT_LE(m.par[0], m.par[1]);
        EXPECT_LT(m.par[1], w.texcount);
        EXPECT_TRUE(m.par[9] >= 0 && m.par[9] < w.polycount);
      }
    }
  }
}

TEST_F(ForgedScenes, TheModifiedSceneHasAFifteenthTextureForItsFirstPolygon) {
  ASSERT_TRUE(load(5));
  EXPECT_GE(vorn::lworld[5].texcount, 15);
  EXPECT_NE(vorn::lworld[5].srcpoly[0].texture, 14);  // the change must show
}

double lit_share() {
  int lit = 0;
  for (int i = 0; i < 200 * 320; ++i) lit += vorn::vs[i] > 10;
  return lit / 64000.0;
}

TEST_F(ForgedScenes, EveryRunShowsAPictureAtItsFirstMiddleAndLastFrame) {
  for (int scene = 0; scene < kSceneFiles; ++scene)
    if (scene != 4) {
      ASSERT_TRUE(load(scene)) << scene;
    }
  const int original = vorn::lworld[5].srcpoly[0].texture;
  for (const forge::ScriptRun& r : forge::script_runs()) {
    vorn::lworld[5].srcpoly[0].texture = r.modified ? 14 : original;
    vorn::setaspect(r.aspect);
    vorn::starttimer(r.scene);
    int clock = 0;
    for (int at : {forge::first_frame(r), (r.from + r.to) / 2, r.to}) {
      for (; clock < at; ++clock) vorn::move_world();
      vorn::DrawWorld();
      double share = lit_share();
      EXPECT_TRUE(share >= 0.05 && share <= 0.95)
          << "scene " << r.scene << " at clock " << at << ": " << share * 100 << " % lit";
    }
  }
}

TEST(ForgedPictureFiles, TexturesAndTextPicturesAreWholeFiles) {
  int textures = 0;
  for (const auto& e : fs::directory_iterator(data_dir())) {
    std::string name = e.path().filename().string();
    if (name.rfind("tex", 0) == 0 && name.rfind("text", 0) != 0) {
      std::string b = file_bytes(e.path());
      EXPECT_EQ(b.size(), 1125u + 129 * 128) << name;
      EXPECT_EQ(b.substr(0, 2), "BM") << name;  // a bitmap any viewer opens
      ++textures;
    }
  }
  EXPECT_GT(textures, 0);
  for (int n = 1; n <= kTextPictures; ++n) {
    std::string b = file_bytes(data_dir() / ("text" + std::to_string(n) + ".raw"));
    ASSERT_EQ(b.size(), 997u + 128 * 64) << n;
    EXPECT_EQ(b.substr(0, 3), "P5\n") << n;
    EXPECT_EQ(b.substr(997 - 12, 12), "\n128 64\n255\n") << n;  // the picture starts at 997
    int lit = std::count_if(b.begin() + 997, b.end(), [](char c) { return static_cast<uint8_t>(c) > 10; });
    EXPECT_GT(lit, 100) << n;  // words, not an empty card
  }
}

std::map<std::string, std::size_t> picture_hashes(const fs::path& dir) {
  std::map<std::string, std::size_t> h;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("scene", 0) == 0 || name.rfind("tex", 0) == 0)
      h[name] = std::hash<std::string>{}(file_bytes(e.path()));
  }
  return h;
}

TEST(ForgedPictureFiles, TheForgeWritesTheSameBytesTwice) {
  const fs::path forge = fs::path(VORN_BINARY_DIR) / "tools" / "forge" / "forge";
  const fs::path base = fs::temp_directory_path() / ("vorn_forge_pictures_" + std::to_string(::getpid()));
  ASSERT_EQ(test_support::run_command({forge.string(), (base / "a").string()}), 0);
  ASSERT_EQ(test_support::run_command({forge.string(), (base / "b").string()}), 0);
  auto a = picture_hashes(base / "a");
  EXPECT_GT(a.size(), static_cast<std::size_t>(kSceneFiles));
  EXPECT_EQ(a, picture_hashes(base / "b"));
  EXPECT_EQ(a, picture_hashes(data_dir()));  // and the build's own run wrote them too
  fs::remove_all(base);
}

}  // namespace
