// firewalk: the fire scenes. Eight channels at 112 beats a minute in D
// minor: a warm finger bass in driving eighths, a Karplus-Strong guitar
// picking sixteenths, a slow-breathing pad, an organ on the chorus, a
// singing saw lead, and a kit that keeps pushing forward.
#include "tools/forge/music_pieces.h"
#include "tools/forge/music_synth.h"

namespace forge::music {

using namespace compose;

namespace {

// Channel numbers 0 to 7, within the eight that firewalk() asks Song for. Instruments outnumber
// channels, so the clap and toms share the snare's, the shaker the hats', and the organ the upper
// pad's.
constexpr int kKick = 0, kSnare = 1, kHats = 2, kBass = 3, kGuitar = 4, kPadLow = 5, kPadHigh = 6, kLead = 7;

// firewalk() fills this by position, and the fields all have one type, so a new order here must be
// matched there or instruments swap without a compile error.
struct Band {
  Inst kick, snare, clap, hat, shaker, tom, bass, guitar, pad, organ, lead;
};

// Four bars, one chord each.
const char* kVerse = "Dm7 Dm7 Bbmaj7 C";
const char* kVerse2 = "Dm7 Bbmaj7 Gm7 A7";
const char* kChorus = "Gm7 Bbmaj7 F C";
// Ends on A7, the dominant of D minor, which leads into the Dm7 that opens the groove pattern.
const char* kChorus2 = "Gm7 Bbmaj7 Dm7 A7";

// full and fill matter only while drums is set, and organ only while pad is. Designated
// initializers must keep this field order.
struct Parts {
  bool drums = true, full = true, bass = true, guitar = true, pad = true, organ = false, fill = false;
  const char* lead = nullptr;
};

void kit(Pattern& p, const Band& b, const Parts& parts) {
  Kit k{{'k', {b.kick, 64}},
        {'K', {b.kick, 50}},
        {'s', {b.snare, 60}},
        {'c', {b.clap, 54}},
        {'h', {b.hat, 26}},
        {'H', {b.hat, 34}},
        {'x', {b.shaker, 22}},
        {'t', {b.tom, 50, pitch("C4")}},
        {'u', {b.tom, 50, pitch("G3")}},
        {'v', {b.tom, 54, pitch("D3")}}};
  // With a fill the groove stops after three bars, leaving rows 48 to 63 to the fill figures
  // below.
  int rows = parts.fill ? 48 : 64;
  if (parts.full) {
    p.groove(kKick, 0, k, "k.....k.k.....K.", rows);
    p.groove(kSnare, 0, k, "....s.......s..c", rows);
    p.groove(kHats, 0, k, "h.H.h.H.h.H.hhH.", rows);
  } else {
    p.groove(kKick, 0, k, "k.......k.......", rows);
    p.groove(kHats, 0, k, "x.x.x.x.x.x.x.x.", rows);
  }
  if (parts.fill) {
    p.groove(kKick, 48, k, "k...k...k.k.kkkk");
    p.groove(kSnare, 48, k, "tt..uu..vvuutt..");
    p.groove(kHats, 48, k, "H.H.H.H.H.H.H.H.");
  }
}

void bass(Pattern& p, const Band& b, const std::vector<Chord>& bars) {
  for (int bar = 0; bar < 4; ++bar) {
    int root = bars[bar].bass(pitch("C2"));
    // Over the C chord of kVerse the fifth is G, so the last eighth of bar four is fifth - 2, an
    // F, instead of another root.
    int fifth = root + 7;
    // Driving eighths with an octave jump and a fifth on the way back.
    const int line[8] = {root, root, root + 12, root, fifth, root, root + 12, bar == 3 ? fifth - 2 : root};
    for (int e = 0; e < 8; ++e) p.play(bar * 16 + e * 2, kBass, b.bass, line[e], e % 2 ? 52 : 64);
  }
}

// The guitar picks the chord's tones in a rolling sixteenth figure.
void guitar(Pattern& p, const Band& b, const std::vector<Chord>& bars) {
  // Indexes into the chord's tones, wrapped by their count below: with three tones, 0 2 1 3
  // becomes 0 2 1 0.
  static constexpr int kOrder[16] = {0, 2, 1, 3, 2, 1, 0, 2, 3, 1, 2, 0, 1, 3, 2, 1};
  for (int bar = 0; bar < 4; ++bar) {
    // D4 to D5 spans a whole octave, so each chord finds tones here and the modulo below never
    // divides by zero.
    std::vector<int> tones = bars[bar].tones(pitch("D4"), pitch("D5"));
    for (int s = 0; s < 16; ++s) {
      int t = tones[kOrder[s] % tones.size()];
      p.play(bar * 16 + s, kGuitar, b.guitar, t, s % 4 == 0 ? 46 : 34);
    }
  }
}

// The pad holds two chord tones a bar, voice-led; the organ takes the upper
// one on the chorus.
void pad(Pattern& p, const Band& b, const std::vector<Chord>& bars, std::vector<int>& voicing, bool organ) {
  for (int bar = 0; bar < 4; ++bar) {
    // The previous bar's voicing goes in and the new one replaces it, so the leading also carries
    // across patterns.
    voicing = bars[bar].voicing(2, pitch("F3"), pitch("D5"), voicing);
    p.play(bar * 16, kPadLow, b.pad, voicing[0], 44);
    if (organ)
      p.play(bar * 16, kPadHigh, b.organ, voicing[1], 40);
    else
      p.play(bar * 16, kPadHigh, b.pad, voicing[1], 40);
  }
}

}  // namespace

Song firewalk() {
  Song song("firewalk", 8);
  Band b{song.add(synth::kick(120, 45, 0.4, 0.3, 21)),
         song.add(synth::snare(170, 0.6, 0.25, 22)),
         song.add(synth::clap(23)),
         song.add(synth::hihat(0.06, 0.5, 24)),
         song.add(synth::shaker(25)),
         song.add(synth::tom(130, 26)),
         song.add(synth::finger_bass(pitch("D2"))),
         song.add(synth::pluck(pitch("A4"), 0.6, 0.9, 27)),
         song.add(synth::pad(pitch("A4"), 0.35, 1.2, 0.6, 28)),
         song.add(synth::organ(pitch("A4"), {0.6, 0.0, 1.0, 0.7, 0.0, 0.4, 0.0, 0.2, 0.3}, 0.3)),
         song.add(synth::at_volume(synth::saw_lead(pitch("E5")), 50))};

  // One step is one row, so the lengths in each of these four tunes add up to 64, a full pattern.
  const char* kTheme = "A4:4~ D5:2 E5:2 F5:6~ E5:2 D5:4 C5:2 A4:2 D5:8~ A4:4 C5:4 E5:4 G5:4 F5:8~ E5:4 C5:4";
  const char* kTheme2 = "D5:2 F5:2 A5:4~ G5:4 F5:2 E5:2 D5:4~ C5:4 Bb4:4 C5:2 D5:2 E5:8~ A4:4 C#5:4 E5:8~ .:8";
  const char* kHook = "G5:6~ F5:2 D5:8 F5:4 G5:2 A5:2/ C6:8~ A5:6 G5:2 F5:8 E5:4 D5:2 E5:2 C5:8~";
  const char* kHook2 = "G5:6~ F5:2 D5:8 F5:4 G5:2 A5:2/ Bb5:8~ A5:4 F5:4 D5:8 C#5:4 E5:4/ A5:8~";

  std::vector<int> voicing;
  // Builds one four-bar pattern; chords must name four bars, since the players index bars 0 to 3.
  // All calls share voicing, so the order of the calls below, not the playing order, decides how
  // the pads connect.
  auto make = [&](const char* chords, Parts parts) {
    Pattern p = song.pattern();
    std::vector<Chord> bars = progression(chords);
    if (parts.drums) kit(p, b, parts);
    if (parts.bass) bass(p, b, bars);
    if (parts.guitar) guitar(p, b, bars);
    if (parts.pad) pad(p, b, bars, voicing, parts.organ);
    if (parts.lead) p.phrase(kLead, 0, b.lead, parts.lead, 1);
    return p;
  };

  Pattern intro = make(kVerse, {.drums = false, .bass = false});
  // Only the intro sets the tempo; the later patterns rely on it having played first.
  intro.global(0, kSpeed, 112);
  Pattern build = make(kVerse2, {.full = false});
  Pattern verse = make(kVerse, {.lead = kTheme});
  Pattern verse2 = make(kVerse2, {.lead = kTheme2});
  Pattern chorus = make(kChorus, {.organ = true, .lead = kHook});
  Pattern chorus2 = make(kChorus2, {.organ = true, .fill = true, .lead = kHook2});
  // Row 56 is where the hook's last note, A5:8, begins: 64 - 8.
  chorus2.fade(kLead, 56, 0x04);  // the groove that follows has no lead
  Pattern breakdown = make(kVerse, {.full = false, .bass = false, .fill = true});
  Pattern groove = make(kVerse2, {.organ = true});

  // Two bars of toms into the chorus: the pattern breaks off halfway.
  Pattern fill = song.pattern();
  {
    Kit toms{{'t', {b.tom, 52, pitch("C4")}},
             {'u', {b.tom, 54, pitch("G3")}},
             {'v', {b.tom, 58, pitch("D3")}},
             {'k', {b.kick, 64}},
             {'s', {b.snare, 46}},
             {'S', {b.snare, 62}}};
    fill.groove(kKick, 0, toms, "k.....k.k.......k...k...k.k.k.k.");
    // One bar of toms, then a snare roll in sixteenths that jumps from volume 46 to 62 halfway.
    fill.groove(kSnare, 0, toms, "t.t.u.u.v.v.u.t.ssssssssSSSSSSSS");
    for (int bar = 0; bar < 2; ++bar)
      for (int e = 0; e < 8; ++e) fill.play(bar * 16 + e * 2, kBass, b.bass, pitch("A1") + (e % 2 ? 12 : 0), 56);
    // G and C sharp are the seventh and third of A7 over the bass's A. They are set directly, so
    // voicing stays as the last make() call left it.
    fill.play(0, kPadLow, b.pad, pitch("G4"), 36);
    fill.play(0, kPadHigh, b.pad, pitch("C#5"), 32);
    // Row 31 is the last of the two bars, so the empty second half is not played.
    fill.global(31, kBreak, 0);
  }

  int i = song.add(intro), bu = song.add(build), v = song.add(verse), v2 = song.add(verse2), c = song.add(chorus),
      c2 = song.add(chorus2), br = song.add(breakdown), g = song.add(groove), f = song.add(fill);
  // Nine stored patterns fill fourteen places. Twelve full ones and the two-bar fill twice make 12
  // * 4 + 2 * 2 = 52 bars.
  song.order({i, bu, v, v2, f, c, c2, g, br, v, v2, f, c, c2});
  return song;
}

}  // namespace forge::music
