// reggae: the relaxed section. Six channels at 76 beats a minute in A
// minor, one-drop: kick and rim together on the third beat only, the guitar
// chopping on two and four, the organ bubbling on every offbeat eighth, a
// deep bass that leaves holes, and a melodica-like lead.
#include "tools/forge/music_pieces.h"
#include "tools/forge/music_synth.h"

namespace forge::music {

using namespace compose;

namespace {

constexpr int kDrop = 0, kHats = 1, kBass = 2, kSkank = 3, kBubble = 4, kLead = 5;

struct Band {
  Inst kick, rim, hat, open, shaker, bass, organ, lead;
  std::map<std::string, Inst> chops;  // one strummed chop per chord
};

const char* kVerse = "Am D Am D";
const char* kVerse2 = "Am D Em Am";
const char* kChorus = "F G Am Am";
const char* kChorus2 = "F G Em Am";

// Bass figures of one bar, played from the chord's root (sixteenth rows).
const char* kLines[] = {
    "A1:3 ^:1 A1:2 C2:2 ^:4 E2:2 D2:2",
    "A1:4 ^:2 E2:2 G2:2 ^:2 E2:2 C2:2",
    "A1:2 ^:2 A1:2 C2:2 D2:2 ^:2 E2:4",
};

struct Parts {
  bool drums = true, bass = true, skank = true, bubble = true, roll = false;
  const char* lead = nullptr;
};

Inst chop(Song& song, const char* symbol) {
  std::vector<int> v = chord(symbol).voicing(3, pitch("D4"), pitch("D5"));
  return song.add(synth::skank({v[0], v[1], v[2], v[0] + 12}, 50));
}

void drums(Pattern& p, const Band& b, bool roll) {
  Kit k{{'k', {b.kick, 64}}, {'r', {b.rim, 48}},  {'h', {b.hat, 28}},
        {'H', {b.hat, 34}},  {'o', {b.open, 32}}, {'x', {b.shaker, 24}}};
  p.groove(kDrop, 0, k, "........k.......", 64);
  // The rim joins the kick on three: the one drop.
  p.groove(kHats, 0, k, "h.H.h.H.r.Hoh.H.", roll ? 48 : 64);
  if (roll) p.groove(kHats, 48, Kit{{'r', {b.rim, 40}}, {'R', {b.rim, 52}}}, "r.r.r.rrr.r.RRRR");
}

void bass(Pattern& p, const Band& b, const std::vector<Chord>& bars, int variant) {
  for (int bar = 0; bar < 4; ++bar) {
    int shift = ((bars[bar].root - 9) % 12 + 12) % 12;  // from A
    if (shift > 6) shift -= 12;
    p.phrase(kBass, bar * 16, b.bass, kLines[(variant + bar) % 3], 1, shift);
    p.cut(bar * 16 + 15, kBass);
  }
}

// One chop on beats two and four.
void skank(Pattern& p, const Band& b, const std::vector<Chord>& bars) {
  for (int bar = 0; bar < 4; ++bar) {
    const Inst& c = b.chops.at(bars[bar].symbol);
    for (int r : {4, 12}) p.play(bar * 16 + r, kSkank, c, c.pitch, 44);
  }
}

void bubble(Pattern& p, const Band& b, const std::vector<Chord>& bars) {
  std::vector<int> v;
  for (int bar = 0; bar < 4; ++bar) {
    v = bars[bar].voicing(2, pitch("A3"), pitch("E4"), v);
    for (int e = 0; e < 4; ++e) {
      int row = bar * 16 + e * 4 + 2;
      p.play(row, kBubble, b.organ, v[e % 2], e % 2 ? 28 : 34);
      p.cut(row + 1, kBubble);
    }
  }
}

}  // namespace

Song reggae() {
  Song song("reggae", 6);
  Band b{song.add(synth::kick(95, 44, 0.45, 0.2, 61)),
         song.add(synth::rim(62)),
         song.add(synth::hihat(0.05, 0.4, 63)),
         song.add(synth::hihat(0.25, 0.4, 64)),
         song.add(synth::shaker(65)),
         song.add(synth::at_volume(synth::sub_bass(pitch("A1")), 48)),
         song.add(synth::organ(pitch("A3"), {0.0, 0.0, 1.0, 0.8, 0.0, 0.5, 0.0, 0.0, 0.2}, 0.6)),
         song.add(synth::at_volume(synth::square_lead(pitch("C5"), 0.42), 40)),
         {}};
  for (const char* c : {"Am", "D", "Em", "F", "G"}) b.chops[c] = chop(song, c);

  const char* kTune =
      "E5:3 ^:1 E5:2 D5:2 C5:4 A4:4 ^:4 C5:2 D5:2 E5:6~ ^:2 G5:3 ^:1 G5:2 E5:2 D5:4 C5:2 D5:2 E5:8~ ^:8";
  const char* kTune2 = "A5:4~ G5:2 E5:2 D5:4 C5:4 D5:6~ E5:2 C5:8 ^:4 E5:2 G5:2 A5:4 G5:4 E5:8~ ^:8";
  const char* kHook = "C5:2 C5:2 D5:2 E5:6~ ^:4 D5:2 D5:2 E5:2 G5:6~ ^:4 E5:4 D5:4 C5:4 A4:4 C5:8~ ^:8";

  auto make = [&](const char* chords, Parts parts, int variant) {
    Pattern p = song.pattern();
    std::vector<Chord> bars = progression(chords);
    if (parts.drums) drums(p, b, parts.roll);
    if (parts.bass) bass(p, b, bars, variant);
    if (parts.skank) skank(p, b, bars);
    if (parts.bubble) bubble(p, b, bars);
    if (parts.lead) p.phrase(kLead, 0, b.lead, parts.lead, 1);
    return p;
  };
  Pattern intro = make(kVerse, {.bass = false, .bubble = false}, 0);
  intro.global(0, kSpeed, 76);
  Pattern riddim = make(kVerse, {}, 0);
  Pattern verse = make(kVerse, {.lead = kTune}, 1);
  Pattern verse2 = make(kVerse2, {.lead = kTune2}, 2);
  Pattern chorus = make(kChorus, {.lead = kHook}, 0);
  Pattern chorus2 = make(kChorus2, {.roll = true}, 1);
  Pattern dub = make(kVerse, {.skank = false, .bubble = true}, 2);

  int i = song.add(intro), r = song.add(riddim), v = song.add(verse), v2 = song.add(verse2), c = song.add(chorus),
      c2 = song.add(chorus2), d = song.add(dub);
  song.order({i, r, v, v2, c, c2, d, v, c, c2});
  return song;
}

}  // namespace forge::music
