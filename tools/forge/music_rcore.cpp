// rcore: the opening. Four channels at 150 beats a minute in A minor: a
// four-on-the-floor kick, hats and claps, a squelching sixteenth bass and a
// chip lead that arpeggiates the chords, then takes a tune, then breaks down.
#include "tools/forge/music_pieces.h"
#include "tools/forge/music_synth.h"

namespace forge::music {

using namespace compose;

namespace {

constexpr int kKick = 0, kBeat = 1, kBass = 2, kLead = 3;

struct Drums {
  Inst kick, snare, hat, open, clap, tom, crash;
};

// The bass figure of one bar around the chord's root, in sixteenths.
const char* kRiff = "A1 . A2 A1 . A1 A2 . A1 . A2 A1 G2 . A2 A1";
const char* kRiffBusy = "A1 A1 A2 A1 E2 A1 A2 A1 A1 G2 A2 A1 C3 A1 A2 G2";

struct Bar {
  const char* chord;
  int shift;  // semitones from A
};
const Bar kVerse[4] = {{"Am", 0}, {"F", -4}, {"G", -2}, {"Em", -5}};
const Bar kTurn[4] = {{"F", -4}, {"G", -2}, {"Am", 0}, {"Am", 0}};

void drums(Pattern& p, const Drums& k, bool full, bool fill) {
  Kit four{{'k', {k.kick, 64}}, {'t', {k.tom, 52}}};
  Kit beat{{'h', {k.hat, 38}}, {'o', {k.open, 42}}, {'s', {k.snare, 64}}, {'c', {k.clap, 60}}};
  p.groove(kKick, 0, four, "k...k...k...k...", fill ? 48 : 64);
  p.groove(kBeat, 0, beat, full ? "h.o.s.h.h.o.s.hh" : "..h...h...h...h.", fill ? 48 : 64);
  if (full) {  // a crash opens every full section
    p.at(0, kBeat) = Cell{};
    p.play(0, kBeat, k.crash, 60, 48);
  }
  if (fill) {
    p.groove(kKick, 48, four, "k...k...t.t.tttt");
    Kit roll{{'s', {k.snare, 40}}, {'S', {k.snare, 60}}};
    p.groove(kBeat, 48, roll, "s.s.s.s.ssssSSSS");
  }
}

void bass_line(Pattern& p, const Inst& b, const Bar (&bars)[4], const char* riff) {
  for (int bar = 0; bar < 4; ++bar) p.phrase(kBass, bar * 16, b, riff, 1, bars[bar].shift);
}

// The lead spells each chord as a fast arpeggio, one stroke an eighth.
void arps(Pattern& p, const Inst& lead, const Bar (&bars)[4]) {
  for (int bar = 0; bar < 4; ++bar) {
    Chord c = chord(bars[bar].chord);
    int root = c.bass(pitch("G4"));
    uint8_t arp = c.intervals[1] == 3 ? 0x37 : 0x47;
    for (int r = 0; r < 16; r += 2) {
      int row = bar * 16 + r;
      if (r == 6 || r == 14) {  // breathing gaps keep it from droning
        p.cut(row, kLead);
        continue;
      }
      p.play(row, kLead, lead, root + (r == 8 ? 12 : 0));
      p.effect(row, kLead, kArpeggio, arp);
      p.effect(row + 1, kLead, kArpeggio, arp);
    }
  }
}

}  // namespace

Song rcore() {
  Song song("rcore", 4);
  Drums k{song.add(synth::kick(160, 48, 0.32, 0.6, 1)),
          song.add(synth::snare(190, 0.8, 0.22, 2)),
          song.add(synth::hihat(0.05, 0.8, 3)),
          song.add(synth::hihat(0.22, 0.6, 4)),
          song.add(synth::clap(5)),
          song.add(synth::tom(110, 6)),
          song.add(synth::crash(1.4, 7))};
  Inst bass = song.add(synth::at_volume(synth::acid_bass(pitch("A2")), 64));
  Inst lead = song.add(synth::at_volume(synth::square_lead(pitch("A4"), 0.3), 50));
  Inst minor = song.add(synth::at_volume(synth::stab({pitch("A3"), pitch("C4"), pitch("E4")}, 0.5), 46));
  Inst major = song.add(synth::at_volume(synth::stab({pitch("A3"), pitch("C#4"), pitch("E4")}, 0.5), 46));

  // Intro: drums and bass alone.
  Pattern intro = song.pattern();
  drums(intro, k, false, false);
  bass_line(intro, bass, kVerse, kRiff);
  intro.global(0, kSpeed, 150);

  // Verse: everything, the lead arpeggiating.
  Pattern verse = song.pattern();
  drums(verse, k, true, false);
  bass_line(verse, bass, kVerse, kRiff);
  arps(verse, lead, kVerse);

  // Tune: the lead sings over the busier bass.
  Pattern tune = song.pattern();
  drums(tune, k, true, false);
  bass_line(tune, bass, kVerse, kRiffBusy);
  int r = tune.phrase(kLead, 0, lead, "E5:2 A5:2 C6:2 B5:2 A5:2 E5:2 G5:4~", 1);
  r = tune.phrase(kLead, r, lead, "F5:2 A5:2 C6:2 A5:2 F5:2 C6:2 A5:4~", 1);
  r = tune.phrase(kLead, r, lead, "G5:2 B5:2 D6:2 B5:2 G5:2 D6:2 B5:2 A5:2", 1);
  tune.phrase(kLead, r, lead, "G5:3 E5:3 B5:2~ B5:8~", 1);
  tune.fade(kLead, 61, 0x04);

  // Break: stabs and a rising snare roll under a sliding bass.
  Pattern brk = song.pattern();
  for (int bar = 0; bar < 4; ++bar) {
    Chord c = chord(kTurn[bar].chord);
    const Inst& stab = c.intervals[1] == 3 ? minor : major;
    for (int s : {0, 3, 6, 10}) brk.play(bar * 16 + s, kLead, stab, c.bass(pitch("F3")));
    brk.play(bar * 16, kBass, bass, c.bass(pitch("E1")), 56);
    brk.effect(bar * 16 + 8, kBass, kPortaUp, 0x02);
    brk.effect(bar * 16 + 9, kBass, kPortaUp, 0x02);
  }
  Kit roll{{'s', {k.snare, 22}}, {'m', {k.snare, 38}}, {'S', {k.snare, 58}}, {'k', {k.kick, 64}}};
  brk.groove(kBeat, 0, roll, "s...s...s...s...s...s...s...s...s.s.s.s.s.s.s.s.mmmmmmmmSSSSSSSS");
  brk.groove(kKick, 0, roll, "k...............k...............k...............k.k.k.k.kkkkkkkk");
  // The last stab stutters: struck again from further into its decay.
  for (int r = 60; r < 64; ++r) {
    brk.play(r, kLead, minor, pitch("A3"));
    brk.effect(r, kLead, kOffset, static_cast<uint8_t>(4 * (r - 59)));
  }

  // Turnaround: full groove with a fill, lead arpeggios on the turn chords.
  Pattern turn = song.pattern();
  drums(turn, k, true, true);
  bass_line(turn, bass, kTurn, kRiffBusy);
  arps(turn, lead, kTurn);

  // The turnaround's last note dives into the next section.
  turn.effect(63, kBass, kPortaDown, 0x10);

  int i = song.add(intro), v = song.add(verse), t = song.add(tune), b = song.add(brk), u = song.add(turn);
  song.order({i, v, t, v, b, u, t, u});
  return song;
}

}  // namespace forge::music
