// What vorn-mod tells about a module file, read from its bytes on their own:
// why the show's loader refuses it (the loader itself stays silent), what
// it uses that the show's player does not play, and its header for --info.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn_mod {

constexpr int kRate = 22222;  // the show's mixing rate; the card plays 10^6 / 45 Hz

struct SampleFacts {
  std::string name;                          // printable: other bytes shown as '.'
  unsigned length = 0;                       // bytes
  unsigned loop_start = 0, loop_length = 0;  // bytes, as the header gives them
  int finetune = 0;                          // -8..7
  unsigned volume = 0;
};

struct ModuleFacts {
  uintmax_t file_bytes = 0;
  std::string title;      // printable, trailing blanks dropped
  std::string signature;  // the four bytes at 1080, escaped where not printable
  int channels = 0;       // 0: a signature this player does not play
  unsigned song_length = 0, restart = 0;
  std::array<uint8_t, 128> orders{};
  unsigned pattern_count = 0;             // 1 + the highest order entry: what the file must hold
  std::array<SampleFacts, 32> samples{};  // 1..31
  bool header_complete = false;
  // Over the patterns the song plays (each counted once).
  std::array<unsigned, 16> extended{};  // E0x..EFx
  unsigned panning = 0;                 // 8xx
  unsigned breaks_to_row = 0;           // Dxx with xx != 0

  uintmax_t patterns_end() const;  // byte where the file's patterns end
  uintmax_t samples_end() const;   // byte where its sample data ends
};

// Reads the header and the patterns (never more than those); false with
// `error` set when the file cannot be read.
bool read_facts(const std::filesystem::path& file, ModuleFacts& facts, std::string& error);

// Why the show's loader refuses the module, in the loader's order of checks;
// empty when nothing in the file explains it.
std::string why_refused(const ModuleFacts& facts);

// What the module uses that this player leaves out, as one clause each;
// empty when it uses nothing of that.
std::vector<std::string> not_played(const ModuleFacts& facts);
// The notice line's text (no newline), or empty.
std::string notice(const ModuleFacts& facts);

// The --info text: title, signature, song, samples, pass length, notice.
std::string info_text(const std::string& file, const ModuleFacts& facts, uint64_t pass_samples, bool pass_capped);

// m:ss.s
std::string minutes(double seconds);

}  // namespace vorn_mod
