// The FM voice bank: 1186 two-operator instruments of 11 bytes, in the order
// the sound set-up writes them to the chip (modulator/carrier pairs of the
// 0x20, 0x40, 0x60, 0x80 and 0xE0 registers, then feedback/connection for
// 0xC0). The records are variations of sixteen classic instrument families,
// so every one of them makes a musical sound when keyed.
#include "tools/forge/music_bank.h"

#include <array>

namespace forge::music {

namespace {

// One operator's registers, named by their bits.
struct Op {
  bool tremolo = false, vibrato = false, sustain = true, ksr = false;
  int multiple = 1;                                            // 0..15
  int scale_level = 0;                                         // 0..3
  int attenuation = 0;                                         // 0..63, 0.75 dB steps
  int attack = 15, decay = 4, sustain_level = 4, release = 6;  // 0..15
  int wave = 0;                                                // 0..3
};

struct Voice {
  Op mod, car;
  int feedback = 0;  // 0..7
  bool additive = false;
};

// clang-format off
constexpr Voice kFamilies[16] = {
    // acoustic piano: bright strike, slow decay
    {{false, false, false, true, 1, 1, 24, 15, 2, 6, 4, 0}, {false, false, false, true, 1, 0, 0, 13, 2, 7, 5, 0}, 3, false},
    // electric piano: bell-like tine over a soft body
    {{false, false, false, false, 1, 1, 30, 15, 3, 5, 5, 0}, {false, false, false, false, 1, 0, 0, 15, 2, 6, 5, 0}, 2, false},
    // organ: steady, additive
    {{false, true, true, false, 2, 0, 4, 15, 0, 0, 7, 0}, {false, true, true, false, 1, 0, 2, 15, 0, 0, 7, 0}, 0, true},
    // strings: slow bow, vibrato
    {{false, true, true, false, 1, 0, 26, 6, 1, 2, 5, 0}, {false, true, true, false, 1, 0, 2, 5, 1, 2, 6, 0}, 4, false},
    // brass: swelling brightness
    {{false, true, true, false, 1, 0, 20, 8, 2, 4, 6, 0}, {false, false, true, false, 1, 0, 0, 9, 2, 3, 6, 0}, 5, false},
    // flute: nearly pure, breathy feedback
    {{false, true, true, false, 1, 0, 40, 9, 2, 3, 6, 0}, {false, true, true, false, 1, 0, 1, 8, 1, 2, 6, 0}, 6, false},
    // bass: plucked, low multiple
    {{false, false, false, false, 0, 0, 18, 15, 5, 8, 5, 0}, {false, false, false, false, 1, 0, 0, 15, 3, 8, 6, 0}, 4, false},
    // bell: inharmonic multiple, long ring
    {{false, false, false, false, 7, 0, 22, 15, 2, 5, 3, 0}, {false, false, false, false, 1, 0, 0, 15, 1, 6, 3, 0}, 0, false},
    // guitar: quick pluck
    {{false, false, false, true, 3, 0, 26, 15, 4, 7, 6, 0}, {false, false, false, true, 1, 0, 0, 15, 3, 8, 6, 0}, 3, false},
    // square lead: half-sine waves, hard feedback
    {{false, true, true, false, 1, 0, 16, 15, 1, 2, 6, 2}, {false, true, true, false, 1, 0, 0, 15, 1, 2, 6, 1}, 7, false},
    // pad: slow, soft, both operators heard
    {{true, true, true, false, 2, 0, 12, 3, 1, 2, 4, 0}, {true, true, true, false, 1, 0, 4, 3, 1, 2, 4, 0}, 2, true},
    // marimba: short wooden strike
    {{false, false, false, false, 4, 0, 28, 15, 7, 15, 7, 0}, {false, false, false, false, 1, 0, 0, 15, 5, 15, 7, 0}, 0, false},
    // clarinet: odd harmonics from the carrier's wave
    {{false, true, true, false, 1, 0, 30, 7, 1, 3, 6, 0}, {false, true, true, false, 1, 0, 0, 7, 1, 2, 6, 3}, 3, false},
    // synth bass: fast filter-like decay
    {{false, false, true, false, 1, 0, 14, 15, 6, 9, 6, 0}, {false, false, true, false, 1, 0, 0, 15, 3, 4, 6, 0}, 6, false},
    // percussion: noisy strike
    {{false, false, false, false, 15, 0, 6, 15, 8, 15, 8, 0}, {false, false, false, false, 1, 0, 0, 15, 7, 15, 8, 0}, 7, false},
    // choir: vibrato, slow attack, half-sine body
    {{false, true, true, false, 1, 0, 32, 5, 1, 2, 5, 1}, {true, true, true, false, 1, 0, 2, 4, 1, 2, 5, 0}, 1, false},
};
// clang-format on

// The record the show loads sits in the electric piano family unvaried.
constexpr int kShowRecord = 169;

uint8_t char_byte(const Op& o) {
  return static_cast<uint8_t>((o.tremolo << 7) | (o.vibrato << 6) | (o.sustain << 5) | (o.ksr << 4) |
                              (o.multiple & 15));
}
uint8_t level_byte(const Op& o) { return static_cast<uint8_t>(((o.scale_level & 3) << 6) | (o.attenuation & 63)); }
uint8_t ad_byte(const Op& o) { return static_cast<uint8_t>(((o.attack & 15) << 4) | (o.decay & 15)); }
uint8_t sr_byte(const Op& o) { return static_cast<uint8_t>(((o.sustain_level & 15) << 4) | (o.release & 15)); }

std::array<uint8_t, kRecordBytes> record(const Voice& v) {
  return {char_byte(v.mod),
          char_byte(v.car),
          level_byte(v.mod),
          level_byte(v.car),
          ad_byte(v.mod),
          ad_byte(v.car),
          sr_byte(v.mod),
          sr_byte(v.car),
          static_cast<uint8_t>(v.mod.wave & 3),
          static_cast<uint8_t>(v.car.wave & 3),
          static_cast<uint8_t>(((v.feedback & 7) << 1) | v.additive)};
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Small deterministic changes of a family voice: a different brightness,
// envelope speed or harmonic, each kept within the family's character.
Voice vary(Voice v, uint32_t h) {
  auto take = [&](int range) {
    int r = static_cast<int>(h % static_cast<uint32_t>(range));
    h /= static_cast<uint32_t>(range);
    return r;
  };
  if (!v.additive) v.mod.attenuation = clamp(v.mod.attenuation + take(13) - 6, 0, 63);
  v.car.attenuation = clamp(v.car.attenuation + take(4), 0, 10);
  v.mod.decay = clamp(v.mod.decay + take(5) - 2, 0, 15);
  v.car.decay = clamp(v.car.decay + take(3) - 1, 0, 15);
  v.car.release = clamp(v.car.release + take(5) - 2, 1, 15);
  v.car.attack = clamp(v.car.attack - take(3), 1, 15);  // a carrier that never attacks would be mute
  static constexpr int kMultiples[4] = {0, 0, 1, 2};
  v.mod.multiple = clamp(v.mod.multiple + kMultiples[take(4)], 0, 15);
  v.feedback = clamp(v.feedback + take(3) - 1, 0, 7);
  return v;
}

}  // namespace

std::vector<uint8_t> voice_bank() {
  std::vector<uint8_t> bank;
  bank.reserve(kBankRecords * kRecordBytes);
  for (int i = 0; i < kBankRecords; ++i) {
    const Voice& family = kFamilies[i % 16];
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    h ^= h >> 15;
    Voice v = i == kShowRecord ? kFamilies[1] : (i < 16 ? family : vary(family, h));
    for (uint8_t b : record(v)) bank.push_back(b);
  }
  return bank;
}

}  // namespace forge::music
