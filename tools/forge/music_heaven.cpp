// heaven: the long journey through the sky world, about fourteen minutes
// before it repeats. Eight channels at 70 beats a minute: a breathing pad
// in three voices, a choir, a harp, bells with their own echoes, a flute
// and a deep, soft bass, with a shaker pulse on some stretches. Fifteen
// sections (63 patterns of 13.7 s) wander from E major through its
// neighbours and back. The flute states the theme early and again on coming
// home; elsewhere every pattern differs, because the harp figures, bell
// echoes and the flute's lines are drawn afresh.
#include "tools/forge/music_pieces.h"
#include "tools/forge/music_synth.h"

namespace forge::music {

using namespace compose;

namespace {

constexpr int kBass = 0, kPad = 1, kChoir = 4, kHarp = 5, kBells = 6, kFlute = 7;

struct Band {
  Inst bass, pad, choir, harp, bell, flute, glass, shaker;
};

enum Harp { kNoHarp, kRising, kWave, kSparse };
enum Bells { kNoBells, kEchoes, kChimes };

struct Section {
  const char* name;
  std::vector<const char*> progressions;  // one pattern each, one chord a bar
  int key;                                // pitch class of the section's key
  bool major_key;
  bool bass, pad, choir;
  Harp harp;
  Bells bells;
  bool flute;
  int flute_rests;     // every n-th pattern the flute leaves room (0: never)
  bool pulse = false;  // a soft shaker walks along instead of the choir
  bool theme = false;  // the flute plays the journey's theme instead of a drawn line
};

// The journey's theme: heard first on its own changes, and again on coming
// home. Four patterns, one bar a group.
const char* kTheme[] = {
    "G#5:8~ F#5:4 E5:4  E5:6~ D#5:2 C#5:8~  C#5:4 E5:4 A5:8~  G#5:4 F#5:4 D#5:8~",
    "G#5:8~ B5:4 G#5:4  E5:12~ C#5:4  A5:6~ G#5:2 F#5:8~  D#5:12~ ^:4",
    "C#6:8~ B5:4 A5:4  B5:6~ A5:2 F#5:8~  G#5:8~ F#5:4 D#5:4  E5:12~ ^:4",
    "F#5:4 G#5:4 A5:8~  G#5:4 A5:2 G#5:2 F#5:8~  E5:16~  E5:12~ ^:4",
};
const char* kThemeChords[] = {"Emaj7 C#m7 Amaj7 B", "Emaj7 C#m7 F#m7 B", "Amaj7 B G#m7 C#m7", "F#m7 B Emaj7 Emaj7"};

// clang-format off
const Section kJourney[] = {
    {"dawn", {"Emaj7 Emaj7 C#m7 C#m7", "Amaj7 Amaj7 B B", "Emaj7 Emaj7 C#m7 C#m7", "Amaj7 Amaj7 Bsus4 B"},
     4, true, false, true, false, kNoHarp, kEchoes, false, 0},
    {"first light", {"Emaj7 C#m7 Amaj7 B", "Emaj7 C#m7 Amaj7 B", "F#m7 B Emaj7 Emaj7", "Amaj7 B G#m7 C#m7"},
     4, true, true, true, false, kRising, kEchoes, false, 0},
    {"the theme", {kThemeChords[0], kThemeChords[1], kThemeChords[2], kThemeChords[3]},
     4, true, true, true, false, kRising, kNoBells, true, 0, false, true},
    {"voices", {"C#m7 G#m7 Amaj7 Emaj7", "C#m7 G#m7 Amaj7 B", "Amaj7 F#m7 C#m7 B", "Amaj7 Am6 Emaj7 Emaj7"},
     4, true, true, true, true, kWave, kChimes, true, 2},
    {"high clouds", {"Amaj7 Amaj7 Bm7 Bm7", "C#m7 C#m7 Dmaj7 E", "Amaj7 F#m7 Dmaj7 E", "Amaj7 F#m7 Bm7 E"},
     9, true, true, true, false, kSparse, kEchoes, true, 0},
    {"drift", {"Dmaj7 Dmaj7 Amaj7 Amaj7", "Bm7 Bm7 E E", "Dmaj7 C#m7 Bm7 Amaj7", "Dmaj7 Dmaj7 Esus4 E"},
     9, true, true, true, true, kWave, kNoBells, false, 0},
    {"the sea below", {"F#m7 Dmaj7 Amaj7 E", "F#m7 Dmaj7 Amaj7 E", "Bm7 C#m7 Dmaj7 E", "F#m7 Dmaj7 Bm7 C#7"},
     6, false, true, true, false, kRising, kChimes, true, 3, true},
    {"silver", {"Cmaj7 Cmaj7 D D", "Bm7 Bm7 Em7 Em7", "Cmaj7 D Bm7 Em7", "Em7 Cmaj7 Am7 D", "Am7 D Gmaj7 Gmaj7"},
     7, true, true, true, true, kSparse, kEchoes, true, 0},
    {"still air", {"Gmaj7 Gmaj7 Em7 Em7", "Cmaj7 Cmaj7 Gmaj7 Gmaj7", "Am7 Am7 D D", "Cmaj7 Cm6 Gmaj7 Gmaj7"},
     7, true, false, true, true, kNoHarp, kChimes, false, 0},
    {"rising", {"Cmaj7 D Em7 Em7", "Cmaj7 D Bm7 Em7", "Cmaj7 D Esus4 E", "Amaj7 B C#m7 C#m7"},
     7, true, true, true, false, kWave, kEchoes, true, 2, true},
    {"over the peaks", {"Emaj7 B C#m7 Amaj7", "Emaj7 B Amaj7 Amaj7", "C#m7 G#m7 Amaj7 B", "Emaj7 B Amaj7 Am6"},
     4, true, true, true, true, kRising, kChimes, true, 0},
    {"long light", {"Emaj7 G#m7 Amaj7 Am6", "Emaj7 G#m7 Amaj7 Am6", "C#m7 B Amaj7 Amaj7", "F#m7 F#m7 B B"},
     4, true, true, true, true, kWave, kEchoes, true, 3},
    {"aurora", {"Dmaj7 E C#m7 F#m7", "Dmaj7 E F#m7 F#m7", "Bm7 C#m7 Dmaj7 Dmaj7", "Bm7 C#m7 Dmaj7 E"},
     9, true, true, false, true, kWave, kChimes, true, 0},
    {"glow", {"C#m7 Amaj7 Emaj7 B", "C#m7 Amaj7 Emaj7 B", "F#m7 G#m7 Amaj7 B", "F#m7 G#m7 Asus2 B"},
     1, false, true, true, false, kRising, kEchoes, true, 2, true},
    {"home", {kThemeChords[0], kThemeChords[1], kThemeChords[2], kThemeChords[3], "Emaj7 Amaj7 Am6 Emaj7",
              "Emaj7 Emaj7 Emaj7 Emaj7"},
     4, true, true, true, true, kSparse, kEchoes, true, 0, false, true},
};
// clang-format on

const TuneStyle kFluteStyle{
    {{8, 4, 4}, {12, 4}, {6, 2, 8}, {16}, {4, 4, 8}, {8, 8}, {4, 2, 2, 8}, {-4, 4, 8}, {10, 2, 4}},
    pitch("E4"),
    pitch("E6"),
    true};

// The pad: three voices, re-struck only when the chord changes, so held
// chords keep breathing in their loop.
void pad(Pattern& p, const Band& b, const std::vector<Chord>& bars, std::vector<int>& voicing, int vol) {
  for (int bar = 0; bar < 4; ++bar) {
    std::vector<int> next = bars[bar].voicing(3, pitch("G3"), pitch("E5"), voicing);
    for (int v = 0; v < 3; ++v)
      if (bar == 0 || next[v] != voicing[v] || bars[bar].root != bars[bar - 1].root)
        p.play(bar * 16, kPad + v, b.pad, next[v], vol - 2 * v);
    voicing = next;
  }
}

void bass(Pattern& p, const Band& b, const std::vector<Chord>& bars, Dice& dice) {
  for (int bar = 0; bar < 4; ++bar) {
    int root = bars[bar].bass(pitch("E1"));
    if (bar > 0 && bars[bar].root == bars[bar - 1].root) continue;
    p.play(bar * 16, kBass, b.bass, root, 30);
    if (dice.roll(3) == 0) p.play(bar * 16 + 10, kBass, b.bass, root + 7 > pitch("D#2") ? root - 5 : root + 7, 22);
  }
}

void choir(Pattern& p, const Band& b, const std::vector<Chord>& bars, int& last) {
  for (int bar = 0; bar < 4; bar += 2) {
    std::vector<int> tones = bars[bar].tones(pitch("B3"), pitch("B4"));
    int best = tones.front();
    for (int t : tones)
      if (std::abs(t - last) < std::abs(best - last)) best = t;
    p.play(bar * 16, kChoir, b.choir, best, 20);
    last = best;
  }
}

void harp(Pattern& p, const Band& b, const std::vector<Chord>& bars, Harp style, Dice& dice) {
  for (int bar = 0; bar < 4; ++bar) {
    std::vector<int> tones = bars[bar].tones(pitch("E3"), pitch("B5"));
    int n = static_cast<int>(tones.size());
    int start = dice.roll(3);
    for (int s = 0; s < 8; ++s) {
      int row = bar * 16 + s * 2, idx;
      switch (style) {
        case kRising: idx = start + s; break;
        case kWave: idx = start + (s < 4 ? s * 2 : (7 - s) * 2 + 1); break;
        default:
          if (s % 3 != 0) continue;
          idx = start + s + dice.roll(3);
      }
      idx = std::min(idx, n - 1);
      p.play(row, kHarp, b.harp, tones[idx], s == 0 ? 28 : 20);
    }
  }
}

// Bells ring a chord tone and answer themselves twice, softer each time:
// an echo made of notes.
void bells(Pattern& p, const Band& b, const std::vector<Chord>& bars, Bells style, Dice& dice) {
  for (int bar = 0; bar < 4; ++bar) {
    std::vector<int> tones = bars[bar].tones(pitch("E5"), pitch("E6"));
    if (style == kEchoes) {
      if (bar % 2 && dice.roll(2)) continue;
      int row = bar * 16 + (dice.roll(2) ? 0 : 6);
      int t = tones[dice.roll(static_cast<int>(tones.size()))];
      for (int e = 0; e < 3 && row + e * 3 < 64; ++e) p.play(row + e * 3, kBells, b.bell, t, 28 >> e);
    } else {
      for (int s = 0; s < 3; ++s) {
        int row = bar * 16 + s * 5 + dice.roll(2);
        p.play(row, kBells, b.glass, tones[(s + bar) % tones.size()], 24 - 4 * s);
      }
    }
  }
}

// The sample of a channel's first (or last) note in a pattern; 0 for none.
int first_sample(const Pattern& p, int ch) {
  for (int r = 0; r < 64; ++r)
    if (p.at(r, ch).note) return p.at(r, ch).sample;
  return 0;
}
int last_sample(const Pattern& p, int ch) {
  for (int r = 63; r >= 0; --r)
    if (p.at(r, ch).note) return p.at(r, ch).sample;
  return 0;
}

// The sustained voices loop for as long as nothing stops them: where the
// next pattern (the first one, after the last) leaves a sustained channel
// silent or gives it to another instrument (the shaker shares the choir's),
// it dies away over the last bar instead.
void settle(std::vector<Pattern>& patterns) {
  static constexpr int kSustained[] = {kBass, kPad, kPad + 1, kPad + 2, kChoir, kFlute};
  int ringing[8] = {};  // the sample still sounding on each channel
  for (size_t k = 0; k < patterns.size(); ++k)
    for (int c : kSustained) {
      if (int s = last_sample(patterns[k], c)) ringing[c] = s;
      int next = first_sample(patterns[(k + 1) % patterns.size()], c);
      if (ringing[c] && next != ringing[c]) {
        patterns[k].fade(c, 48, 0x01);
        ringing[c] = 0;
      }
    }
}

}  // namespace

Song heaven() {
  Song song("heaven", 8);
  Band b{song.add(synth::sub_bass(pitch("E2"))),
         song.add(synth::pad(pitch("B4"), 0.45, 0.9, 1.2, 41)),
         song.add(synth::choir(pitch("G#4"), 42)),
         song.add(synth::pluck(pitch("B4"), 0.85, 2.5, 43)),
         song.add(synth::bell(pitch("B5"), 3.5, 2.0, 3.0)),
         song.add(synth::at_volume(synth::flute(pitch("B5"), 44), 30)),
         song.add(synth::bell(pitch("B5"), 1.0 + 0.41, 1.4, 2.0)),
         song.add(synth::shaker(45))};

  std::vector<int> voicing;
  std::vector<Pattern> patterns;
  int choir_last = pitch("E4"), flute_last = pitch("B4");
  uint32_t seed = 1;
  for (const Section& s : kJourney) {
    Scale scale = s.major_key ? major(s.key) : minor(s.key);
    int n = 0;
    for (const char* chords : s.progressions) {
      Dice dice(seed++);
      std::vector<Chord> bars = progression(chords);
      Pattern p = song.pattern();
      if (s.pad) pad(p, b, bars, voicing, s.bass ? 20 : 28);  // without the bass the pad carries the floor
      if (s.bass) bass(p, b, bars, dice);
      if (s.choir) choir(p, b, bars, choir_last);
      if (s.pulse) p.groove(kChoir, 0, Kit{{'x', {b.shaker, 14}}, {'X', {b.shaker, 20}}}, "X.x.x.x.X.x.x.xx", 64);
      if (s.harp != kNoHarp) harp(p, b, bars, s.harp, dice);
      if (s.bells != kNoBells) bells(p, b, bars, s.bells, dice);
      bool rest = s.flute_rests && n % s.flute_rests == s.flute_rests - 1;
      bool last = &s == &kJourney[std::size(kJourney) - 1] && n + 1 == static_cast<int>(s.progressions.size());
      if (s.flute && !rest && !last) {  // the journey ends on a held chord
        if (s.theme && n < 4)
          p.phrase(kFlute, 0, b.flute, kTheme[n], 1);
        else
          p.phrase(kFlute, 0, b.flute, tune(bars, scale, kFluteStyle, flute_last, dice), 1);
      }
      if (patterns.empty()) {
        p.global(0, kSpeed, 70);
      }
      patterns.push_back(p);
      ++n;
    }
  }
  settle(patterns);
  for (const Pattern& p : patterns) song.order(song.add(p));
  return song;
}

}  // namespace forge::music
