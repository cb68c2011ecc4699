// Test fixtures for the player: modules and WAV files built in memory with
// named fields, written below a fresh machine's file root and opened through
// the machine's own file service.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pc/dos.h"
#include "pc/machine.h"
#include "sound/modplay_mixer.h"
#include "support/mixer_rig.h"
#include "system/dpmi.h"

namespace player_test {

struct FileCell {
  uint16_t period = 0;  // 12 bits in the file
  uint8_t sample = 0;   // 8 bits, split into two nibbles in the file
  uint8_t command = 0;
  uint8_t param = 0;
};

struct FileSample {
  std::vector<int8_t> data;  // an even number of bytes; stored as words
  uint8_t volume = 64;
  uint16_t loop_start_words = 0;
  uint16_t loop_length_words = 0;
  int8_t finetune = 0;  // -8..7, the low nibble in the file
};

// A module file in the 31-sample layout.
struct ModuleBuilder {
  std::string signature = "M.K.";
  int channels = 4;  // cells per row that the builder writes
  uint8_t song_length = 1;
  uint8_t restart = 0;
  std::array<uint8_t, 128> orders{};
  int pattern_count = 1;  // patterns written to the file
  std::vector<FileCell> cells = std::vector<FileCell>(128 * 64 * 8);
  std::array<FileSample, 32> samples{};  // entries 1..31
  size_t cut_to = SIZE_MAX;              // truncate the file to this many bytes

  FileCell& cell(int pattern, int row, int channel) { return cells[(pattern * 64 + row) * 8 + channel]; }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> f(1084, 0);
    auto put_word = [&](size_t at, unsigned v) {
      f[at] = static_cast<uint8_t>(v >> 8);
      f[at + 1] = static_cast<uint8_t>(v);
    };
    for (int n = 1; n <= 31; ++n) {
      size_t h = 20 + 30 * (n - 1);
      put_word(h + 22, static_cast<unsigned>(samples[n].data.size() / 2));
      f[h + 24] = static_cast<uint8_t>(samples[n].finetune & 0x0F);
      f[h + 25] = samples[n].volume;
      put_word(h + 26, samples[n].loop_start_words);
      put_word(h + 28, samples[n].loop_length_words);
    }
    f[950] = song_length;
    f[951] = restart;
    for (int i = 0; i < 128; ++i) f[952 + i] = orders[i];
    for (int i = 0; i < 4; ++i) f[1080 + i] = static_cast<uint8_t>(signature[i]);
    for (int p = 0; p < pattern_count; ++p)
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < channels; ++c) {
          const FileCell& s = cells[(p * 64 + r) * 8 + c];
          f.push_back(static_cast<uint8_t>((s.sample & 0xF0) | ((s.period >> 8) & 0x0F)));
          f.push_back(static_cast<uint8_t>(s.period));
          f.push_back(static_cast<uint8_t>(((s.sample & 0x0F) << 4) | (s.command & 0x0F)));
          f.push_back(s.param);
        }
    for (int n = 1; n <= 31; ++n)
      for (int8_t b : samples[n].data) f.push_back(static_cast<uint8_t>(b));
    if (f.size() > cut_to) f.resize(cut_to);
    return f;
  }
};

// The canonical 44-byte WAV header with 8-bit unsigned mono data behind it.
inline std::vector<uint8_t> wav_bytes(uint32_t rate, const std::vector<uint8_t>& data, uint32_t declared_length) {
  std::vector<uint8_t> f(44 + data.size(), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(f.data(), "RIFF", 4);
  put32(4, 36 + declared_length);
  std::memcpy(f.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  f[20] = 1;
  f[22] = 1;
  put32(24, rate);
  put32(28, rate);
  f[32] = 1;
  f[34] = 8;
  std::memcpy(f.data() + 36, "data", 4);
  put32(40, declared_length);
  for (size_t i = 0; i < data.size(); ++i) f[44 + i] = data[i];
  return f;
}

// A fresh virtual-time machine whose files live in a folder of their own.
class PlayerFixture : public ::testing::Test {
 protected:
  explicit PlayerFixture(pc::MachineConfig base = {}) : root_(make_root()), machine_(config(root_, base)) {}
  ~PlayerFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Writes the bytes as a file and opens it as the show would.
  int open_bytes(const std::vector<uint8_t>& bytes, const std::string& name = "m.dat") {
    write_file(name, bytes);
    return vorn::dpmi::open(name.c_str());
  }
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(root_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool is_open(int handle) { return machine_.dos().stream(handle) != nullptr; }
  uint64_t pool_used() { return machine_.memory().pool_used(); }
  pc::Machine& machine() { return machine_; }

 private:
  static std::filesystem::path make_root() {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("vorn_player_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir;
  }
  static pc::MachineConfig config(const std::filesystem::path& root, pc::MachineConfig c) {
    c.time = pc::TimeMode::virtual_;
    c.root = root;
    return c;
  }

  std::filesystem::path root_;
  pc::Machine machine_;
};

// The mixer's buffers as the card output lays them out in low memory, with
// the card's play position as a value the test sets.
using MixerHarness = test_support::MixerRig;

// A voice playing bytes at a step of `pitch` (16.16) and mix volume `volume`.
inline void start_voice(int k, std::vector<int8_t>& bytes, uint32_t pitch, int volume, size_t loop_from = SIZE_MAX) {
  vorn::_voicepos[k] = bytes.data();
  vorn::_VOICEEND[k] = bytes.data() + bytes.size();
  vorn::_VOICELOOP[k] = loop_from == SIZE_MAX ? vorn::_VOICEEND[k] : bytes.data() + loop_from;
  vorn::_VOICEPITCH[k] = pitch;
  vorn::_voicevolume[k] = volume;
}

}  // namespace player_test
