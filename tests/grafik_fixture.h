// Helpers for the engine's tests: a machine whose files live in a fresh
// folder, scene and texture files written from a few numbers, and the
// engine's globals put back to their values at program start
// (vorn::grafik_globals_reset).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grafik/animation.h"
#include "grafik/tables.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "pc/machine.h"

namespace engine_test {

inline pc::MachineConfig config_in(const std::filesystem::path& root) {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.root = root;
  return c;
}

// A fresh folder with data/ below it, removed at the end of the test.
struct DataDir {
  std::filesystem::path root;
  DataDir() {
    static int serial = 0;
    root = std::filesystem::temp_directory_path() /
           ("vorn_engine_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(root / "data");
  }
  ~DataDir() { std::filesystem::remove_all(root); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
};

// A scene file from named fields, written as the format's comma-separated text.
struct SceneText {
  struct Poly {
    int texture;
    std::vector<vorn::Vertex> v;
  };
  struct MoveText {
    int from, to, kind;
    std::array<int, 12> par;
  };
  int texcount = 1, texset = 0;
  std::array<int, 3> pos{}, ang{};
  std::vector<Poly> polys;
  std::vector<MoveText> moves;

  std::string text() const {
    std::string s;
    auto put = [&s](long v) { s += std::to_string(v) + ","; };
    put(texcount);
    put(texset);
    for (int p : pos) put(p);
    for (int a : ang) put(a);
    s += "\n";
    put(static_cast<long>(polys.size()));
    for (const Poly& p : polys) {
      put(static_cast<long>(p.v.size()));
      put(p.texture);
      for (const vorn::Vertex& v : p.v) {
        put(v.x);
        put(v.y);
        put(v.z);
      }
      s += "\n";
    }
    put(static_cast<long>(moves.size()));
    for (const MoveText& m : moves) {
      put(m.from);
      put(m.to);
      put(m.kind);
      for (int p : m.par) put(p);
      s += "\n";
    }
    return s;
  }
};

// A test with its own machine, data folder and the engine's state reset.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : machine(config_in(dir.root)) {
    vorn::grafik_globals_reset();
    vorn::InitMemory();
  }
  ~EngineTest() override { vorn::grafik_globals_reset(); }

  static void reset_and_reinit() {
    vorn::grafik_globals_reset();
    vorn::InitMemory();
  }

  // A texture file: header bytes 0..53 'H', palette of `palette_byte`,
  // filler, and 129 rows of texels of one colour.
  static std::string texture_file(uint8_t texel, uint8_t palette_byte = 0x40) {
    std::string s(54, 'H');
    s += std::string(1024, static_cast<char>(palette_byte));
    s += std::string(47, 'F');
    s += std::string(vorn::kTexBlockBytes, static_cast<char>(texel));
    return s;
  }
  void write_set(int set, int count, uint8_t first_texel = 1) const {
    for (int n = 1; n <= count; ++n)
      dir.write("data/tex" + std::to_string(set) + std::to_string(n) + ".raw",
                texture_file(static_cast<uint8_t>(first_texel + n - 1)));
  }
  // Runs f; returns the exit status it ended the program with, or -1.
  template <typename F>
  static int status_of(F f) {
    try {
      f();
    } catch (const pc::ProcessExit& e) {
      return e.status;
    }
    return -1;
  }

  // Writes the scene as slot `scene` and loads it.
  void load(int scene, const SceneText& st) {
    dir.write("data/scene" + std::to_string(scene + 1) + ".wrl", st.text());
    vorn::LoadWorld(scene);
  }

  DataDir dir;
  pc::Machine machine;
};

}  // namespace engine_test
