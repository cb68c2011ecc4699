// The music of the data set: one tracker module per section of the show,
// each composed in its own music_<name>.cpp with the toolkit of compose.h
// and instruments from music_synth.h, and the FM voice bank the sound set-up
// loads one instrument from.
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/forge/forge.h"
#include "tools/forge/music_bank.h"
#include "tools/forge/music_pieces.h"

namespace forge {

namespace {

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void write_music(const std::filesystem::path& dir) {
  struct Piece {
    const char* file;
    compose::Song (*make)();
  };
  static constexpr Piece kPieces[] = {
      {"rcore.dat", music::rcore},   {"jazzy.dat", music::jazzy},   {"firewalk.dat", music::firewalk},
      {"heaven.dat", music::heaven}, {"reggae.dat", music::reggae}, {"end.dat", music::end},
  };
  for (const Piece& p : kPieces) {
    try {
      write_file(dir / p.file, p.make().bytes());
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string(p.file) + ": " + e.what());
    }
  }
  write_file(dir / "Voices.bnk", music::voice_bank());
}

}  // namespace forge
