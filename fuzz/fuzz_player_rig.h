// What the player's fuzz targets share: a machine in virtual time whose files
// live in a private folder, and the mixer's buffers and tables handed to the
// player as the card set-up would.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/machine.h"
#include "support/mixer_rig.h"

namespace fuzz_player {

struct Rig {
  std::filesystem::path root;
  pc::Machine machine;
  test_support::MixerRig mixer{22222, 4};

  explicit Rig(const std::string& name)
      : root(std::filesystem::temp_directory_path() / ("vorn_fuzz_" + name + "_" + std::to_string(::getpid()))),
        machine(config(root)) {}
  ~Rig() { std::filesystem::remove_all(root); }

  static pc::MachineConfig config(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = root;
    return c;
  }
};

}  // namespace fuzz_player
