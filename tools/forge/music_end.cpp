// end: the closing piece. Four channels at 64 beats a minute in C major: a
// soft bass, one pad voice moving between the chords' thirds and sevenths,
// a harp rolling through the chords, and a flute. It thins out towards its
// last chord so that the show's long fade meets a quiet, held sound.
#include "tools/forge/music_pieces.h"
#include "tools/forge/music_synth.h"

namespace forge::music {

using namespace compose;

namespace {

constexpr int kBass = 0, kPad = 1, kHarp = 2, kFlute = 3;

struct Band {
  Inst bass, pad, harp, flute;
};

struct Part {
  const char* chords;
  const char* tune;  // null: the flute rests
  int harp_step;     // rows between harp notes; 0: no harp
  bool fifths;       // the bass walks to the fifth on beat three
};

void bass(Pattern& p, const Band& b, const std::vector<Chord>& bars, bool fifths) {
  for (int bar = 0; bar < 4; ++bar) {
    int root = bars[bar].bass(pitch("C2"));
    p.play(bar * 16, kBass, b.bass, root, 36);
    if (fifths) p.play(bar * 16 + 8, kBass, b.bass, root + 7 > pitch("B2") ? root - 5 : root + 7, 26);
  }
}

void pad(Pattern& p, const Band& b, const std::vector<Chord>& bars, std::vector<int>& voicing) {
  for (int bar = 0; bar < 4; ++bar) {
    std::vector<int> next = bars[bar].voicing(1, pitch("E4"), pitch("B4"), voicing);
    if (bar == 0 || next != voicing) p.play(bar * 16, kPad, b.pad, next[0], 28);
    voicing = next;
  }
}

// Up through two octaves of the chord and back down.
void harp(Pattern& p, const Band& b, const std::vector<Chord>& bars, int step) {
  for (int bar = 0; bar < 4; ++bar) {
    std::vector<int> t = bars[bar].tones(pitch("C4"), pitch("E5"));
    int n = static_cast<int>(t.size());
    for (int s = 0; s * step < 16; ++s) {
      int k = s % (2 * n - 2);
      int idx = k < n ? k : 2 * n - 2 - k;
      p.play(bar * 16 + s * step, kHarp, b.harp, t[idx], s == 0 ? 30 : 23);
    }
  }
}

}  // namespace

Song end() {
  Song song("end", 4);
  Band b{song.add(synth::at_volume(synth::finger_bass(pitch("C2")), 46)),
         song.add(synth::pad(pitch("G4"), 0.2, 0.7, 1.5, 81)), song.add(synth::pluck(pitch("G4"), 0.5, 1.8, 82)),
         song.add(synth::at_volume(synth::flute(pitch("A5"), 83), 30))};

  const Part kParts[] = {
      {"Cmaj7 Am7 Fmaj7 G6", nullptr, 2, false},
      {"Cmaj7 Am7 Fmaj7 G", "E5:8~ D5:4 C5:4 A4:12~ G4:4 A4:4 C5:4 F5:8~ E5:6 D5:2 D5:8~", 2, true},
      {"Em7 Am7 Dm7 Gsus4", "G5:8~ E5:4 C5:4 D5:12~ A4:4 C5:4 D5:4 E5:4 A5:4 G5:12~ ^:4", 2, true},
      {"Cmaj7 Am7 Fmaj7 G", "E5:8~ D5:4 C5:4 A4:12~ G4:4 A4:4 C5:4 F5:8~ E5:6 D5:2 C5:8~", 2, true},
      // The show fades out over about the next pattern: it comes home to the
      // tonic and stays there.
      {"Fmaj7 G Cmaj7 Cmaj7", "A4:8~ C5:8 B4:8~ D5:8 E5:16~ C5:12~ ^:4", 4, false},
      {"Cmaj7 Fmaj7 Cmaj7 Cmaj7", "E5:16~ ^:16 G4:8 C5:8~ C5:12~ ^:4", 8, false},
  };
  std::vector<int> voicing;
  std::vector<int> orders;
  for (size_t i = 0; i < std::size(kParts); ++i) {
    const Part& part = kParts[i];
    std::vector<Chord> bars = progression(part.chords);
    Pattern p = song.pattern();
    bass(p, b, bars, part.fifths);
    pad(p, b, bars, voicing);
    if (part.harp_step) harp(p, b, bars, part.harp_step);
    if (part.tune) p.phrase(kFlute, 0, b.flute, part.tune, 1);
    if (i == 0) {
      p.global(0, kSpeed, 64);
    }
    if (i + 1 == std::size(kParts)) p.fade(kPad, 56, 0x01);  // the first part strikes it anew
    orders.push_back(song.add(p));
  }
  song.order(orders);
  return song;
}

}  // namespace forge::music
