// What the player's fuzz targets share: a machine in virtual time whose files
// live in a private folder, and the mixer's buffers and tables handed to the
// player as the card set-up would.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/machine.h"
#include "sound/modplay_mixer.h"

namespace fuzz_player {

struct Rig {
  std::filesystem::path root;
  pc::Machine machine;
  alignas(256) int8_t volume[vorn::kVolumeTableBytes];
  int32_t mix[vorn::kHalfBytes];
  uint8_t clip[vorn::kClipTableBytes];
  uint8_t dma[vorn::kDmaBufferBytes];

  explicit Rig(const std::string& name)
      : root(std::filesystem::temp_directory_path() / ("vorn_fuzz_" + name + "_" + std::to_string(::getpid()))),
        machine(config(root)) {
    vorn::MixBuffer = mix;
    vorn::ClipTable = clip;
    vorn::DmaBuffer = dma;
    vorn::VolumeTable = volume;
    vorn::MixRate = 22222;
  }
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
