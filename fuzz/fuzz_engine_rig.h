// What the engine's fuzz targets share: a machine whose files live in a
// private folder, one load of scene slot 0 followed by a few ticks and
// frames, and the engine's storage handed back after every input so that
// the pool never runs dry.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "grafik/animation.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/texture.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "pc/machine.h"
#include "system/dpmi.h"

namespace fuzz_engine {

class Rig {
 public:
  explicit Rig(const std::string& name)
      : root_(std::filesystem::temp_directory_path() / ("vorn_fuzz_" + name + "_" + std::to_string(::getpid()))),
        machine_(config(root_)) {
    vorn::InitGrafix();
    vorn::InitMemory();
    vorn::setaspect(128);
    // Short texture files for every set, so that scenes get past the
    // texture step and into the pipeline.
    const std::string texels(1125 + 64, '\x2A');
    for (int set = 0; set < vorn::kTextureSets; ++set)
      for (int n = 1; n <= vorn::kSetTextures; ++n)
        write("data/tex" + std::to_string(set) + std::to_string(n) + ".raw",
              reinterpret_cast<const uint8_t*>(texels.data()), texels.size());
  }
  ~Rig() { std::filesystem::remove_all(root_); }

  void write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  void remove(const std::string& name) { std::filesystem::remove(root_ / name); }
  std::filesystem::path path(const std::string& name) const { return root_ / name; }

  // Loads slot 0; if it is accepted, starts it and draws three frames
  // 40 ticks apart.
  void run_scene() {
    try {
      vorn::LoadWorld(0);
      vorn::starttimer(0);
      for (int frame = 0; frame < 3; ++frame) {
        for (int t = 0; t < 40; ++t) vorn::move_world();
        vorn::DrawWorld();
      }
    } catch (const pc::ProcessExit&) {
      // A refused scene or a missing file: the program would end here.
    }
    release();
  }

 private:
  static pc::MachineConfig config(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "data");
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = root;
    return c;
  }

  // Every block the loader reserved, once, then the engine's state as at
  // program start (the morph list keeps its storage).
  void release() {
    std::set<void*> blocks;
    for (vorn::World* w : {&vorn::world, &vorn::lworld[0]})
      for (void* p : {static_cast<void*>(w->srcpoly), static_cast<void*>(w->movpoly), static_cast<void*>(w->campoly),
                      static_cast<void*>(w->clippoly), static_cast<void*>(w->projpoly)})
        if (p) blocks.insert(p);
    for (auto& row : vorn::tex.ref)
      for (uint8_t* t : row)
        if (t) blocks.insert(t);
    for (void* p : blocks) vorn::dpmi::free(p);
    vorn::lworld[0] = {};
    vorn::world = {};
    vorn::tex = {};
    vorn::start = 0;
    vorn::block.count = 0;
  }

  std::filesystem::path root_;
  pc::Machine machine_;
};

}  // namespace fuzz_engine
