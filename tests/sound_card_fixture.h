// Test fixtures for the card: a fresh virtual-time machine with a file root
// of its own, a sink that keeps what the card played, and helpers that pick
// out port traffic.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/machine.h"
#include "sound/modplay_card.h"
#include "sound/soundmod_setup.h"

namespace card_test {

inline pc::MachineConfig virtual_machine() {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  return c;
}

// Keeps every byte with the time of the batch it came in.
class Recorder : public pc::AudioSink {
 public:
  void play(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at) override {
    if (bytes_.empty()) first_at = at;
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    rate = rate_hz;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  pc::Ticks first_at = -1;
  int rate = 0;

 private:
  std::vector<uint8_t> bytes_;
};

// The writes of a port log, optionally only to the ports in `ports`.
inline std::vector<pc::PortAccess> writes(const std::vector<pc::PortAccess>& log,
                                          const std::vector<uint16_t>& ports = {}) {
  std::vector<pc::PortAccess> out;
  for (const auto& a : log)
    if (a.write && (ports.empty() || std::find(ports.begin(), ports.end(), a.port) != ports.end())) out.push_back(a);
  return out;
}

// A folder for a machine's files, removed at the end.
class TempRoot {
 public:
  TempRoot() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vorn_card_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_ / "data");
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace card_test
