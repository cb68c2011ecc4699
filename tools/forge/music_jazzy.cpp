// jazzy: the lounge. Six channels of medium swing in F: a walking upright
// bass, ride cymbal and hi-hat, an electric piano comping shell voicings of
// the seventh chords, and vibraphone with its motor (tremolo) on the tune.
// The swing is in the speed: the first eighth of every beat lasts eight
// ticks, the second four.
#include <algorithm>
#include <cstdlib>

#include "tools/forge/music_pieces.h"
#include "tools/forge/music_synth.h"

namespace forge::music {

using namespace compose;

namespace {

constexpr int kBass = 0, kRide = 1, kKit = 2, kLow = 3, kHigh = 4, kVibes = 5;
constexpr int kRowsPerBeat = 4;  // a long row pair and a short row pair

struct Band {
  Inst bass, ride, hat, kick, brush, piano, vibes;
};

// One pattern holds four bars; its chords are given by half bar (eight).
// A walking line: the root on each new chord, chord tones in between, and a
// chromatic step into the next root on the beat before it. `last` carries
// the line across patterns.
void walk(Pattern& p, const Band& b, const std::vector<Chord>& half, const Chord& next, int& last, unsigned seed) {
  for (int beat = 0; beat < 16; ++beat) {
    const Chord& c = half[beat / 2];
    bool starts = beat % 2 == 0 && (beat == 0 || half[beat / 2 - 1].root != c.root || beat % 4 == 0);
    const Chord& following = beat == 15 ? next : half[(beat + 1) / 2];
    bool changes = beat == 15 || (beat % 2 == 1 && following.root != c.root);
    int note;
    if (starts) {
      note = c.bass(pitch("E1"));
      if (std::abs(note + 12 - last) < std::abs(note - last) && note + 12 <= pitch("C3")) note += 12;
    } else if (changes) {
      int target = following.bass(pitch("E1"));
      if (std::abs(target + 12 - last) < std::abs(target - last) && target + 12 <= pitch("C3")) target += 12;
      bool from_above = ((seed >> beat) & 1) != 0;
      note = target + (from_above ? 1 : -1);
      if (note == last) note = target + (from_above ? -1 : 1);
    } else {
      // The nearest chord tone in the line's direction, never the same note.
      std::vector<int> tones = c.tones(pitch("E1"), pitch("C3"));
      int best = tones.front(), best_d = 99;
      int direction = last > pitch("A2") ? -1 : 1;
      for (int t : tones) {
        int d = (t - last) * direction;
        if (d > 0 && d < best_d) best_d = d, best = t;
      }
      note = best;
    }
    p.play(beat * kRowsPerBeat, kBass, b.bass, note);
    last = note;
  }
}

// Ride "ding, ding-da, ding, ding-da" and the hi-hat chick on two and four.
void swing_kit(Pattern& p, const Band& b, bool soft) {
  int base = soft ? 24 : 34;
  for (int beat = 0; beat < 16; ++beat) {
    int row = beat * kRowsPerBeat;
    p.play(row, kRide, b.ride, 60, base + (beat % 2 ? 6 : 0));
    if (beat % 2) {
      p.play(row + 2, kRide, b.ride, 60, base - 6);
      p.play(row, kKit, b.hat, 60, soft ? 26 : 34);
    } else if (!soft && beat % 4 == 0) {
      p.play(row, kKit, b.kick, 60, 22);  // feathered
    }
    if (!soft && beat % 8 == 7) p.play(row + 2, kKit, b.brush, 60, 28);  // a drop into the next two bars
  }
}

// Comping: shell voicings (third and seventh) in two rhythms, the
// Charleston and a push on the short eighth before the next bar.
void comp(Pattern& p, const Band& b, const std::vector<Chord>& half, std::vector<int>& voicing, int style) {
  static constexpr int kCharleston[] = {0, 6};  // beat one, the "and" of two
  static constexpr int kPush[] = {2, 10, 14};   // anticipations
  for (int h = 0; h < 8; ++h) {
    voicing = half[h].voicing(2, pitch("E3"), pitch("F4"), voicing);
    int bar_row = (h / 2) * 16, half_row = (h % 2) * 8;
    auto hit = [&](int row, int vol) {
      if (row >= 64) return;
      p.play(row, kLow, b.piano, voicing[0], vol);
      p.play(row, kHigh, b.piano, voicing[1], vol - 4);
    };
    if (style == 0) {
      if (h % 2 == 0 || half[h].root != half[h - 1].root)
        for (int r : kCharleston) hit(bar_row + half_row + r, 40);
    } else {
      for (int r : kPush)
        if ((r >= 8) == (h % 2 == 1) || half[h].root == half[h ^ 1].root) hit(bar_row + r, r == 2 ? 34 : 42);
    }
  }
}

// The swing itself: eight ticks for the first eighth of a beat, four for
// the second, and the tempo on the first row.
void swing(Pattern& p, bool first) {
  for (int beat = 0; beat < 16; ++beat) {
    p.global(beat * kRowsPerBeat, kSpeed, 4);
    p.global(beat * kRowsPerBeat + 2, kSpeed, 2);
  }
  if (first) p.global(0, kSpeed, 66);  // 66 "beats": 12 ticks of 37.9 ms, a beat every 0.45 s
}

// Vibes phrases: one step is a swung eighth (two rows).
int vibes_line(Pattern& p, const Band& b, const char* text) { return p.phrase(kVibes, 0, b.vibes, text, 2); }

void motor(Pattern& p, int from, int to) {
  for (int r = from; r < to; ++r)
    if (!p.at(r, kVibes).has_effect) p.effect(r, kVibes, kTremolo, r == from ? 0xC3 : 0x00);
}

const char* kA1 = "Fmaj7 Fmaj7 Dm7 Dm7 Gm7 Gm7 C7 C7";
const char* kA2 = "Am7 D7 Gm7 C7 Fmaj7 D7 Gm7 C7";
const char* kA2End = "Am7 D7 Gm7 C7 Fmaj7 Fmaj7 Fmaj7 Fmaj7";
const char* kB1 = "Am7 Am7 D7 D7 Gm7 Gm7 C7 C7";
const char* kB2 = "Cm7 Cm7 F7 F7 Bbmaj7 Bbmaj7 Bbm6 Bbm6";
const char* kIntro = "Gm7 C7 Am7 D7 Gm7 C7 Fmaj7 C7";

}  // namespace

Song jazzy() {
  Song song("jazzy", 6);
  Band b{song.add(synth::at_volume(synth::upright_bass(pitch("G2")), 56)),
         song.add(synth::ride(1.6, 11)),
         song.add(synth::hihat(0.07, 0.3, 12)),
         song.add(synth::kick(90, 50, 0.3, 0.1, 13)),
         song.add(synth::brush(14)),
         song.add(synth::epiano(pitch("C4"))),
         song.add(synth::vibes(pitch("C5")))};

  int last = pitch("F2");
  std::vector<int> voicing;
  struct Section {
    const char* chords;
    const char* next;  // the chord after the pattern, for the walk's last step
    const char* melody;
    int comp_style;
    bool soft;
  };
  // The head: A A B A, each A and B eight bars (two patterns); then a
  // chorus where the vibes improvise on the A changes; then the head out.
  const Section kForm[] = {
      {kIntro, "Fmaj7", nullptr, 0, true},
      {kA1, "Am7", "A4:2 C5 E5 G5:2 E5:2 F5:3 E5 D5:2 C5:2 Bb4:2 D5 F5 A5:3 G5 E5:6 .:2", 0, false},
      {kA2, "Fmaj7", "C5:2 E5:2 F#5:2 A5:2 G5:2 F5 E5 D5:2 Bb4:2 A4:3 C5 F#5:2 Eb5:2 D5:2 E5:2 G4:4", 1, false},
      {kA1, "Am7", "A4:2 C5 E5 G5:2 E5:2 F5:3 E5 D5:2 C5:2 Bb4:2 D5 F5 A5:3 G5 E5:6 .:2", 0, false},
      {kA2, "Am7", "C5:2 E5:2 F#5:2 A5:2 G5:2 F5 E5 D5:2 Bb4:2 A4:2 G4 A4 C5:4 F5:6 .:2", 1, false},
      {kB1, "Cm7", "E5:2 G5 E5 C5:2 A4:2 F#5:3 E5 D5:2 C5:2 D5:2 F5 D5 Bb4:2 G4:2 E5:6 .:2", 0, false},
      {kB2, "Gm7", "Eb5:2 G5 Eb5 C5:2 Bb4:2 A4:3 C5 Eb5:2 F5:2 D5:8 Db5:4 C5:4", 1, false},
      {kA1, "Am7", "A4:2 C5 E5 G5:2 E5:2 F5:3 E5 D5:2 C5:2 Bb4:2 D5 F5 A5:3 G5 E5:6 .:2", 0, false},
      {kA2, "Fmaj7", "C5:2 E5:2 F#5:2 A5:2 G5:2 F5 E5 D5:2 Bb4:2 A4:2 G4 A4 C5:4 F5:6 .:2", 1, false},
      // chorus: the vibes take a solo over the A changes
      {kA1, "Am7", "C5 D5 E5 G5 A5:2 G5 E5 F5 E5 D5 C5 A4:2 F4:2 G4 A4 Bb4 D5 F5:2 E5 D5 C5:2 Bb4 G4 E4:4", 1, false},
      {kA2, "Fmaj7", ".:2 E5 G5 F#5:2 D5 C5 Bb4:2 D5 G5 F5 E5 D5 Bb4 A4:2 C5 E5 Eb5 D5 C5 A4 G4:2 Bb4 D5 E5:4", 0,
       false},
      {kA1, "Am7", "F5:2 E5 C5 A4 C5 E5 G5 F5 D5 A4 D5 F5:2 E5:2 D5 Bb4 G4 Bb4 D5:2 F5 A5 G5:3 E5 C5:2 Bb4:2", 1,
       false},
      {kA2, "Am7", "A4 C5 E5 G5 F#5:2 D5:2 Bb4 D5 G5 F5 E5:2 C5:2 A4:2 C5 F5 Eb5:2 C5:2 D5:2 E5:2 G5:2 C6:2", 0, false},
      // head out and a tag on the tonic
      {kB1, "Cm7", "E5:2 G5 E5 C5:2 A4:2 F#5:3 E5 D5:2 C5:2 D5:2 F5 D5 Bb4:2 G4:2 E5:6 .:2", 0, false},
      {kB2, "Gm7", "Eb5:2 G5 Eb5 C5:2 Bb4:2 A4:3 C5 Eb5:2 F5:2 D5:8 Db5:4 C5:4", 1, false},
      {kA1, "Am7", "A4:2 C5 E5 G5:2 E5:2 F5:3 E5 D5:2 C5:2 Bb4:2 D5 F5 A5:3 G5 E5:6 .:2", 0, false},
      {kA2End, "Gm7", "C5:2 E5:2 F#5:2 A5:2 G5:2 F5 E5 D5:2 Bb4:2 A4:8 .:8", 1, false},
  };

  std::vector<int> orders;
  for (size_t i = 0; i < std::size(kForm); ++i) {
    const Section& s = kForm[i];
    Pattern p = song.pattern();
    std::vector<Chord> half = progression(s.chords);
    walk(p, b, half, chord(s.next), last, 0x9a5u * static_cast<unsigned>(i + 3));
    swing_kit(p, b, s.soft);
    comp(p, b, half, voicing, s.comp_style);
    if (s.melody) vibes_line(p, b, s.melody);
    if (i + 1 == std::size(kForm)) {
      // The tag: ring the tonic chord out.
      p.play(48, kLow, b.piano, pitch("A3"), 40);
      p.play(48, kHigh, b.piano, pitch("E4"), 36);
      for (int r = 57; r < 64; ++r) p.at(r, kRide) = Cell{};  // one last ride stroke rings out
      p.fade(kRide, 57, 0x01);
    }
    // Coming round again, the band skips the intro.
    if (i + 1 == std::size(kForm)) p.global(63, kJump, 1);
    if (i == 9 || i == 13) {  // a brush accent instead of the kick into the new chorus
      p.at(0, kKit) = Cell{};
      p.play(0, kKit, b.brush, 60, 44);
    }
    swing(p, i == 0);
    // The vibes' motor runs wherever the row leaves their effect free.
    if (s.melody) motor(p, 0, 64);
    orders.push_back(song.add(p));
  }
  song.order(orders);
  return song;
}

}  // namespace forge::music
