/*
 * Each instrument is computed as a signal of doubles and handed to `make`, which scales it, trims
 * it and packs it into signed bytes. Drums are rendered at the rate of `kDrumNote`, pitched sounds
 * at that of `kToneNote`. One-shot sounds decay to near silence and pass no loop; sustained ones
 * are an attack followed by one loop, with the total length equal to their sum. The tonal part of
 * a loop joins without a click because `periodic` puts a whole number of cycles of every partial
 * into it. Noise comes from generators seeded by the caller or by a constant, so the same
 * arguments give the same bytes.
 */
#include "tools/forge/music_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace forge::synth {

using compose::hz;
using compose::rate_of;

namespace {

constexpr double kTau = 2 * std::numbers::pi;
// Pitched instruments play at their own rate on note 49 (period 214, about
// 16.6 kHz): high enough for bright tones, low enough that a few semitones up
// still steps through the bytes about one at a time.
constexpr int kToneNote = 49;

double tone_rate() { return rate_of(kToneNote); }

// Adding a half before the cast rounds to the nearest sample, which holds for the non-negative
// durations used here.
int samples(double rate, double seconds) { return static_cast<int>(rate * seconds + 0.5); }

// A loop length near `seconds` that holds a whole number of cycles of `f`,
// even (the module counts in words); `f` is moved onto it, by far less than
// a cent for loops this long.
int loop_for(double rate, double& f, double seconds) {
  // At least one cycle, so the length cannot come out as zero. The search runs up to 63 cycles
  // beyond this count, so the loop may be a good deal longer than asked: 55 Hz for 0.5 s tries 27
  // to 90 cycles.
  int cycles = std::max(1, static_cast<int>(f * seconds));
  int best = 0;
  double best_err = 1e9;
  for (int c = cycles; c < cycles + 64; ++c) {
    double len = c * rate / f;
    int even = 2 * static_cast<int>(std::lround(len / 2));
    // Dividing by the cycle count turns the rounding error of the whole loop into an error per
    // cycle, which is what is heard as detuning. At 16600 Hz, 11 cycles of 110 Hz take exactly
    // 1660 samples and score zero.
    double err = std::abs(len - even) / c;
    // The strict comparison keeps the shortest loop among equals.
    if (err < best_err) best_err = err, best = c;
  }
  int length = 2 * static_cast<int>(std::lround(best * rate / f / 2));
  // The caller must build its partials from this adjusted `f`, so `loop_for` has to run before
  // them; harmonics of it then also fit the loop in whole cycles.
  f = best * rate / length;
  return length;
}

// One-pole low-pass, in place.
void lowpass(Signal& s, double cutoff, double rate) {
  // For a positive cutoff the step `a` lies between 0 and 1, so `y` moves towards the input
  // without overshooting. The filter starts from rest at zero.
  double a = 1 - std::exp(-kTau * cutoff / rate), y = 0;
  for (double& x : s) x = y += a * (x - y);
}
// Subtracts the low-passed signal from the input, leaving what the low-pass removed. One pass has
// a gentle slope, which is why some drums run it twice.
void highpass(Signal& s, double cutoff, double rate) {
  double a = 1 - std::exp(-kTau * cutoff / rate), y = 0;
  for (double& x : s) {
    y += a * (x - y);
    x -= y;
  }
}

// A resonant two-pole filter (state variable) with a cutoff that may move;
// the smaller the damping, the sharper the resonance.
template <class Cutoff>
void resonant(Signal& s, double rate, double damping, Cutoff cutoff, bool band = false) {
  double low = 0, bandv = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    // The cutoff is asked for by sample index, not by time. Capping it at a sixth of the rate
    // keeps the coefficient at or below 2 * sin(pi / 6) = 1, because this form of the filter
    // becomes unstable when it grows too large.
    double f = 2 * std::sin(std::numbers::pi * std::min(cutoff(n), rate / 6) / rate);
    double high = s[n] - low - damping * bandv;
    // The band state is updated first and the low state then uses the new value; this order is
    // part of what keeps the filter stable.
    bandv += f * high;
    low += f * bandv;
    s[n] = band ? bandv : low;
  }
}

double exp_decay(double t, double seconds) { return std::exp(-6.9 * t / seconds); }  // -60 dB at `seconds`

// A plucked string by the Karplus-Strong method: a burst of filtered noise
// circulating in a delay line of one period, losing its highs each pass.
// The loop's two-tap filter weighs the older tap by `stretch` (0.5 damps the
// most); the loss per pass is set so the fundamental dies away in `t60`.
Signal karplus(double rate, double f, double seconds, double brightness, double t60, uint32_t seed) {
  Noise noise(seed);
  // Brightness 1 gives 0.05 and brightness 0 gives 0.5, so darker strings lose their highs faster.
  double stretch = 0.05 + 0.45 * (1 - brightness);
  double period = rate / f;
  double delay = period - stretch;  // the filter itself delays by `stretch`
  // The burst is two samples longer than the whole part of the delay, because the first pass
  // already reads up to `delay + 1` samples back and interpolates between neighbours.
  int m = static_cast<int>(delay);
  Signal burst(m + 2);
  for (double& x : burst) x = noise.next();
  lowpass(burst, 200 + brightness * rate * 0.4, rate);
  double w = kTau * f / rate;
  // The gain of the two-tap filter at the fundamental. Dividing by it below makes up for what the
  // filter takes from that frequency on each pass.
  double filter_gain = std::hypot(1 - stretch + stretch * std::cos(w), stretch * std::sin(w));
  // The string makes `t60 * f` passes in `t60` seconds and must fall to a thousandth over them. At
  // 110 Hz and 1.6 s that is 176 passes of about 0.9615 each. The cap stays below 1 so that very
  // low frequencies, which the filter passes in full, cannot build up.
  double g = std::min(0.99995, std::pow(10.0, -3.0 / (t60 * f)) / filter_gain);
  // The read point trails the write point by `delay` samples, interpolated.
  std::vector<double> ring(4096, 0.0);
  for (int i = 0; i < m + 2; ++i) ring[i] = burst[i];
  size_t at = m + 2;
  auto tap = [&](double back) {
    // Adding the ring size keeps the position positive, so the cast rounds down; the masks then
    // wrap it. They work because 4096 is a power of two, and the period plus its extra taps must
    // fit in that many samples.
    double pos = static_cast<double>(at) + 4096 - back;
    size_t i0 = static_cast<size_t>(pos);
    double a = pos - i0;
    return ring[i0 & 4095] * (1 - a) + ring[(i0 + 1) & 4095] * a;
  };
  Signal out(samples(rate, seconds));
  for (double& y : out) {
    y = g * ((1 - stretch) * tap(delay) + stretch * tap(delay + 1));
    // The output is written back only after both taps are read, and the next pass filters it
    // again.
    ring[at++ & 4095] = y;
  }
  return out;
}

std::vector<Partial> saw_partials(double f, double brightness, double nyquist, double amp) {
  std::vector<Partial> p;
  // Stops short of the Nyquist limit so no harmonic folds back as a false tone, and at 59
  // harmonics to bound the work on low notes.
  for (int k = 1; k * f < nyquist * 0.9 && k < 60; ++k) {
    // The extra roll-off halves a harmonic at 300 + 3000 * brightness Hz, so brightness 0.8 puts
    // that point at 2700 Hz.
    double roll = 1.0 / (1.0 + std::pow(k * f / (300 + 3000 * brightness), 2));
    p.push_back({k * f, amp * roll / k, 0});
  }
  return p;
}

}  // namespace

double Noise::next() {
  state_ = state_ * 1664525u + 1013904223u;
  // Drops the low eight bits, the least random ones in a generator of this kind, and maps the
  // remaining 24 to -1 up to just below 1. A new state of 1013904223 becomes 3960563 and then
  // about -0.528.
  return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
}

// Sums sines that each make a whole number of cycles in `length` samples, so sample n equals
// sample n + `length`. A loop may therefore start anywhere, in particular right after the attack.
// All partials step through one shared sine table by integers, so no phase error builds up over a
// long signal.
Signal periodic(int length, double rate, const std::vector<Partial>& partials, int total) {
  std::vector<double> table(length);
  for (int i = 0; i < length; ++i) table[i] = std::sin(kTau * i / length);
  Signal s(total, 0.0);
  for (const Partial& p : partials) {
    // Moves the partial to the nearest frequency that fits the loop. A two-second loop has steps
    // of half a hertz, so 220.7 Hz plays as 220.5 Hz.
    long cycles = std::lround(p.hz * length / rate);
    // Partials that round to no cycle at all, or reach half the sample rate, are left out.
    if (cycles <= 0 || cycles >= length / 2) continue;
    long offset = std::lround(p.phase * length);
    // The double remainder keeps the index in range even for a negative phase.
    for (int n = 0; n < total; ++n) s[n] += p.amp * table[((cycles * n + offset) % length + length) % length];
  }
  return s;
}

Instrument make(const char* name, const Signal& s, int rate_note, int pitch, uint8_t volume, int loop_start,
                int loop_length, double peak) {
  // The tiny floor avoids a division by zero for a silent or empty signal.
  double top = 1e-12;
  for (double x : s) top = std::max(top, std::abs(x));
  double scale = peak / top;
  Instrument ins;
  // The name tells the tuning, as trackers show it: "pad B4 @214" sounds B4
  // at period 214; drums only give the period at which they sound as made.
  ins.name = name;
  if (rate_note != kDrumNote) {
    ins.name += ' ';
    ins.name += compose::name(pitch);
  }
  ins.name += " @";
  ins.name += std::to_string(compose::period_of(rate_note));
  ins.rate_note = rate_note;
  ins.pitch = pitch;
  ins.volume = volume;
  size_t end = s.size();
  // Only one-shots are trimmed, since cutting a looped signal would leave the loop pointing past
  // its data. The threshold is in output byte units, and a wholly silent one-shot ends up with no
  // data.
  if (loop_length == 0)
    while (end > 0 && std::abs(s[end - 1] * scale) < 0.75) --end;  // silent tail
  // Rounds up to an even count but never past the signal: 101 audible samples out of 103 become
  // 102, while 101 out of 101 become 100.
  end = std::min(end + (end & 1), s.size() & ~size_t{1});
  for (size_t i = 0; i < end; ++i)
    ins.data.push_back(static_cast<int8_t>(std::clamp(std::lround(s[i] * scale), -127L, 127L)));
  // Start and length are stored as given. Callers keep both even and make them add up to the
  // signal's length, so the loop ends at the last sample.
  if (loop_length > 0) {
    ins.loop_start = static_cast<uint32_t>(loop_start);
    ins.loop_length = static_cast<uint32_t>(loop_length);
  }
  return ins;
}

// Works on its own copy and changes only the stored volume; the bytes keep their full scale, so a
// quiet instrument loses no resolution.
Instrument at_volume(Instrument i, uint8_t volume) {
  i.volume = volume;
  return i;
}

// --- drums --------------------------------------------------------------

Instrument kick(double start_hz, double end_hz, double seconds, double click, uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, seconds));
  double phase = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // The pitch drops quickly from start to end. From 160 to 48 Hz, it has come down to about 89
    // Hz after 36 ms.
    double f = end_hz + (start_hz - end_hz) * std::exp(-t * 28);
    // The phase is summed step by step because the frequency changes; multiplying the current
    // frequency by the time would bend the sweep.
    phase += f / rate;
    double body = std::sin(kTau * phase) * exp_decay(t, seconds);
    double snap = noise.next() * click * std::exp(-t * 300);
    // Soft clipping thickens the body and keeps the loud click from dominating the peak that
    // `make` scales to.
    s[n] = std::tanh(1.6 * (body + snap));
  }
  return make("kick", s, kDrumNote, 60, 64);
}

Instrument snare(double tone_hz, double snappy, double seconds, uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal rattle(samples(rate, seconds));
  for (double& x : rattle) x = noise.next();
  // Only the noise goes through the band-pass; the drum's tone is mixed in afterwards and stays
  // unfiltered.
  resonant(
      rattle, rate, 0.9, [](size_t) { return 5000.0; }, true);
  Signal s(rattle.size());
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    double tone = std::sin(kTau * tone_hz * t * (1 + 0.5 * std::exp(-t * 60))) * std::exp(-t * 30);
    // `snappy` trades tone for rattle: at 0.8 the tone is weighted 0.6 and the rattle 1.76.
    s[n] = tone * (1 - snappy * 0.5) + rattle[n] * 2.2 * snappy * exp_decay(t, seconds);
  }
  return make("snare", s, kDrumNote, 60, 64);
}

Instrument hihat(double seconds, double brightness, uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, seconds));
  // Six detuned square waves, the classic metallic base, plus noise.
  static constexpr double kMetal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate, m = 0;
    // The sign of a sine gives a square wave, so `m` runs from -6 to 6 and is divided by six
    // before mixing.
    for (double f : kMetal) m += std::sin(kTau * f * 1.7 * t) > 0 ? 1 : -1;
    s[n] = (m / 6 * 0.6 + noise.next()) * exp_decay(t, seconds);
  }
  // Brightness 0.8 cuts below 7400 Hz; the second pass steepens the slope so little low end is
  // left.
  highpass(s, 5000 + 3000 * brightness, rate);
  highpass(s, 4000, rate);
  return make("hihat", s, kDrumNote, 60, 64);
}

Instrument clap(uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, 0.3));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // Three quick claps, then the room.
    double e = 0;
    for (int k = 0; k < 3; ++k)
      if (t >= k * 0.011) e = std::max(e, std::exp(-(t - k * 0.011) * 180));
    // Taking the larger envelope instead of the sum keeps the level at or below 1. Just before the
    // second clap at 11 ms the first has fallen to 0.14 and the room, at 0.41, fills the gap.
    e = std::max(e, 0.5 * std::exp(-t * 18));
    s[n] = noise.next() * e;
  }
  resonant(
      s, rate, 0.7, [](size_t) { return 1300.0; }, true);
  return make("clap", s, kDrumNote, 60, 64);
}

Instrument ride(double seconds, uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, seconds));
  static constexpr double kBell[7] = {431, 1132, 1547, 2388, 3135, 4219, 5323};
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate, m = 0;
    // The offset `k` starts each partial at a different phase so they do not all rise together,
    // and the two lowest are halved to keep the ride from ringing like a low bell.
    for (int k = 0; k < 7; ++k) m += std::sin(kTau * kBell[k] * t + k) * (k < 2 ? 0.5 : 1.0);
    s[n] = (m * 0.12 * (0.4 + 0.6 * std::exp(-t * 8)) + noise.next() * 0.35 * std::exp(-t * 5)) * exp_decay(t, seconds);
  }
  highpass(s, 1800, rate);
  return make("ride", s, kDrumNote, 60, 64);
}

Instrument crash(double seconds, uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, seconds));
  static constexpr double kMetal[6] = {263, 401, 587, 845, 1031, 1453};
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate, m = 0;
    for (double f : kMetal) m += std::sin(kTau * f * 2.3 * t) > 0 ? 1 : -1;
    // The one-millisecond ramp softens the onset.
    s[n] = (noise.next() + m / 6 * 0.4) * exp_decay(t, seconds) * std::min(1.0, t / 0.001);
  }
  highpass(s, 3000, rate);
  highpass(s, 2000, rate);
  return make("crash", s, kDrumNote, 60, 64);
}

Instrument rim(uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, 0.12));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    s[n] = (std::sin(kTau * 1700 * t) * 0.8 + std::sin(kTau * 820 * t) * 0.6 + noise.next() * 0.4) * std::exp(-t * 55);
  }
  return make("rim", s, kDrumNote, 60, 64);
}

Instrument shaker(uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, 0.14));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // The slow 20 ms rise makes a swish instead of a hit.
    double e = std::min(1.0, t / 0.02) * std::exp(-t * 30);
    s[n] = noise.next() * e;
  }
  highpass(s, 6000, rate);
  return make("shaker", s, kDrumNote, 60, 64);
}

Instrument tom(double f, uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, 0.6));
  double phase = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // The pitch starts at 1.6 times `f` and settles on it: a 110 Hz tom begins at 176 Hz. The
    // phase is summed, as in `kick`.
    phase += f * (1 + 0.6 * std::exp(-t * 20)) / rate;
    s[n] = std::sin(kTau * phase) * exp_decay(t, 0.6) + noise.next() * 0.2 * std::exp(-t * 80);
  }
  return make("tom", s, kDrumNote, 60, 64);
}

Instrument brush(uint32_t seed) {
  double rate = rate_of(kDrumNote);
  Noise noise(seed);
  Signal s(samples(rate, 0.35));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    s[n] = noise.next() * std::min(1.0, t / 0.015) * exp_decay(t, 0.35);
  }
  resonant(
      s, rate, 1.2, [](size_t) { return 3500.0; }, true);
  return make("brush", s, kDrumNote, 60, 64);
}

// --- basses -------------------------------------------------------------

Instrument acid_bass(int pitch) {
  double rate = tone_rate(), f = hz(pitch);
  Signal s(samples(rate, 0.45));
  double phase = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    phase += f / rate;
    s[n] = 2 * (phase - std::floor(phase)) - 1;
  }
  // The falling cutoff with low damping makes the squelch. It starts at 2850 Hz, slightly above
  // the filter's cap of about 2770 Hz at this rate, so the cap holds for the first moments.
  resonant(s, rate, 0.25, [&](size_t n) { return 250 + 2600 * std::exp(-n / rate * 14); });
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // The distortion comes before the decay, so the tone stays equally driven while it fades.
    s[n] = std::tanh(2.0 * s[n]) * std::min(1.0, t / 0.002) * exp_decay(t, 0.45);
  }
  return make("acid bass", s, kToneNote, pitch, 64);
}

Instrument sub_bass(int pitch) {
  double rate = tone_rate(), f = hz(pitch);
  int loop = loop_for(rate, f, 0.5);
  // Clearing the lowest bit keeps the attack even, as the loop start must be; the other looped
  // instruments do the same.
  int attack = samples(rate, 0.12) & ~1;
  Signal s = periodic(loop, rate, {{f, 1.0}, {2 * f, 0.35}, {3 * f, 0.12}, {4 * f, 0.05}}, attack + loop);
  for (int n = 0; n < attack; ++n) {
    double t = n / rate;
    // The last term is a short push away from zero, not a tone; it thumps at the onset and is
    // almost gone when the loop begins.
    s[n] *= std::min(1.0, t / 0.004) * (0.75 + 0.25 * std::exp(-t * 30)) + 0.35 * std::exp(-t * 40);
  }
  // The loop gets the constant gain the attack ends on, about 0.757, so there is no step at the
  // join and the loop stays periodic.
  for (int n = attack; n < attack + loop; ++n) s[n] *= 0.75 + 0.25 * std::exp(-attack / rate * 30);
  return make("sub bass", s, kToneNote, pitch, 64, attack, loop);
}

Instrument upright_bass(int pitch) {
  double rate = tone_rate();
  Signal s = karplus(rate, hz(pitch), 1.4, 0.25, 1.6, 71);
  Signal body = s;
  // A copy of the string is band-passed around 140 Hz and added back, like the resonance of a
  // wooden body.
  resonant(
      body, rate, 1.0, [](size_t) { return 140.0; }, true);
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    s[n] = (s[n] + 0.8 * body[n]) * std::min(1.0, t / 0.003);
  }
  lowpass(s, 1400, rate);
  return make("upright bass", s, kToneNote, pitch, 64);
}

Instrument finger_bass(int pitch) {
  double rate = tone_rate();
  Signal s = karplus(rate, hz(pitch), 1.6, 0.35, 2.5, 91);
  lowpass(s, 900, rate);
  Signal fundamental(s.size());
  double f = hz(pitch);
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // A plain sine at the string's own pitch firms up the low end, with a slower decay than the
    // sample's length.
    fundamental[n] = std::sin(kTau * f * t) * exp_decay(t, 2.0) * std::min(1.0, t / 0.004);
  }
  for (size_t n = 0; n < s.size(); ++n) s[n] = s[n] * 0.6 + fundamental[n] * 0.9;
  return make("finger bass", s, kToneNote, pitch, 64);
}

// --- strings and chords -------------------------------------------------

Instrument pluck(int pitch, double brightness, double seconds, uint32_t seed) {
  double rate = tone_rate();
  // `seconds` sets both the length and the decay time, so the string has died away by the end of
  // the sample.
  Signal s = karplus(rate, hz(pitch), seconds, brightness, seconds, seed);
  return make("pluck", s, kToneNote, pitch, 64);
}

Instrument skank(const std::vector<int>& chord_pitches, uint32_t seed) {
  double rate = tone_rate();
  Signal s(samples(rate, 0.3), 0.0);
  int k = 0;
  for (int p : chord_pitches) {
    // Each string gets its own seed so the plucks differ. `k` is still unchanged here and is
    // advanced on the next line, which starts four strings at 0, 6, 12 and 18 ms.
    Signal str = karplus(rate, hz(p), 0.3, 0.7, 0.5, seed + k);
    int offset = samples(rate, 0.006 * k++);  // a quick down-strum
    for (size_t n = 0; n + offset < s.size(); ++n) s[n + offset] += str[n];
  }
  // The strings are muted right after the strum: that is the chop.
  for (size_t n = 0; n < s.size(); ++n) s[n] *= std::exp(-n / rate * 16);
  highpass(s, 250, rate);
  // The first chord pitch names and tunes the sample, so the list must not be empty; playing
  // another note moves the whole chord.
  return make("skank", s, kToneNote, chord_pitches.front(), 64);
}

Instrument stab(const std::vector<int>& chord_pitches, double seconds) {
  double rate = tone_rate();
  Signal s(samples(rate, seconds), 0.0);
  for (int p : chord_pitches)
    for (int d = -1; d <= 1; ++d) {
      // Three saws per note, 0.4 percent apart: A3 sounds at 219.12, 220 and 220.88 Hz. Different
      // starting phases keep them from opening in step.
      double f = hz(p) * (1 + d * 0.004), phase = d * 0.3;
      for (double& x : s) {
        phase += f / rate;
        x += 2 * (phase - std::floor(phase)) - 1;
      }
    }
  resonant(s, rate, 0.5, [&](size_t n) { return 600 + 4000 * std::exp(-n / rate * 9); });
  for (size_t n = 0; n < s.size(); ++n) s[n] *= std::min(1.0, n / rate / 0.003) * exp_decay(n / rate, seconds);
  return make("stab", s, kToneNote, chord_pitches.front(), 64);
}

// --- sustained tones (looped) -------------------------------------------

Instrument pad(int pitch, double brightness, double detune_hz, double attack, uint32_t seed) {
  double rate = tone_rate(), f = hz(pitch);
  int loop = 2 * static_cast<int>(rate * 1.0);  // two seconds: the beating of the voices repeats slowly
  int attack_len = samples(rate, attack) & ~1;
  Noise noise(seed);
  std::vector<Partial> parts;
  for (double d : {-detune_hz, 0.0, detune_hz * 0.7})
    for (Partial p : saw_partials(f + d, brightness, rate / 2, 1.0)) {
      // Random phases keep the harmonics from lining up in one tall spike, which would make `make`
      // scale the rest of the pad down.
      p.phase = (noise.next() + 1) / 2;
      parts.push_back(p);
    }
  Signal s = periodic(loop, rate, parts, attack_len + loop);
  for (int n = 0; n < attack_len; ++n) {
    double x = static_cast<double>(n) / attack_len;
    // This curve rises from 0 to 1 and is flat at both ends, so the fade-in meets the loop without
    // a kink.
    s[n] *= x * x * (3 - 2 * x);
  }
  return make("pad", s, kToneNote, pitch, 64, attack_len, loop);
}

Instrument choir(int pitch, uint32_t seed) {
  double rate = tone_rate(), f = hz(pitch);
  int loop = 2 * static_cast<int>(rate * 1.0);
  int attack_len = samples(rate, 0.5) & ~1;
  Noise noise(seed);
  // "Aah": harmonics weighted by three vowel formants.
  auto formant = [](double x) {
    auto peak = [&](double c, double w, double g) { return g / (1 + std::pow((x - c) / w, 2)); };
    // Each peak falls to half at its width from the centre, for example at 870 Hz for the first.
    // The small constant keeps harmonics between the formants audible.
    return peak(750, 120, 1.0) + peak(1150, 150, 0.6) + peak(2600, 250, 0.25) + 0.03;
  };
  std::vector<Partial> parts;
  // The three voices share the weights of the undetuned note and differ only in frequency and
  // phase, which gives the slow beating of a group.
  for (double d : {-0.9, 0.0, 0.8})
    for (int k = 1; k * f < rate * 0.45 && k < 50; ++k)
      parts.push_back({k * (f + d), formant(k * f) / std::sqrt(k), (noise.next() + 1) / 2});
  Signal s = periodic(loop, rate, parts, attack_len + loop);
  for (int n = 0; n < attack_len; ++n) s[n] *= static_cast<double>(n) / attack_len;
  return make("choir", s, kToneNote, pitch, 64, attack_len, loop);
}

Instrument organ(int pitch, const std::vector<double>& drawbars, double click) {
  static constexpr double kFootage[9] = {0.5, 1.5, 1, 2, 3, 4, 5, 6, 8};  // 16' 5 1/3' 8' 4' ...
  double rate = tone_rate(), f = hz(pitch) / 2;                           // the 16' fundamental
  int loop = loop_for(rate, f, 0.25);
  int attack = samples(rate, 0.03) & ~1;
  std::vector<Partial> parts;
  // The footages are relative to the 8' pitch while `f` is an octave below it, so doubling makes
  // each a whole multiple of `f` that fits the loop. For A3 the first three drawbars sound at 110,
  // 330 and 220 Hz. Drawbars past the ninth are ignored.
  for (size_t i = 0; i < drawbars.size() && i < 9; ++i) parts.push_back({kFootage[i] * 2 * f, drawbars[i], 0.1 * i});
  Signal s = periodic(loop, rate, parts, attack + loop);
  Noise noise(5);
  // The key click is confined to the attack and has faded to almost nothing by its end, so the
  // loop does not repeat it.
  for (int n = 0; n < attack; ++n)
    s[n] = s[n] * (static_cast<double>(n) / attack) + click * noise.next() * std::exp(-n / rate * 300);
  return make("organ", s, kToneNote, pitch, 64, attack, loop);
}

Instrument square_lead(int pitch, double width) {
  double rate = tone_rate(), f = hz(pitch);
  int loop = loop_for(rate, f, 0.2);
  int attack = samples(rate, 0.01) & ~1;
  std::vector<Partial> parts;
  for (int k = 1; k * f < rate * 0.4; ++k) {
    // The width sets the harmonic balance: 0.5 removes the even harmonics, while 0.3 gives the
    // second about 0.48 against 0.81 for the first.
    double a = std::sin(std::numbers::pi * k * width) / k;  // pulse of the given width
    // A phase of a quarter cycle turns the sines into cosines, which these weights need to add up
    // to a pulse.
    parts.push_back({k * f, a / (1 + std::pow(k * f / 3500, 2)), 0.25});
  }
  Signal s = periodic(loop, rate, parts, attack + loop);
  for (int n = 0; n < attack; ++n) s[n] *= static_cast<double>(n) / attack;
  return make("square lead", s, kToneNote, pitch, 64, attack, loop);
}

Instrument saw_lead(int pitch) {
  double rate = tone_rate(), f = hz(pitch);
  int loop = 2 * static_cast<int>(rate * 0.5);
  int attack = samples(rate, 0.02) & ~1;
  std::vector<Partial> parts = saw_partials(f, 0.8, rate / 2, 1.0);
  // The second, softer saw lies about 1.5 Hz higher and beats against the first; the one-second
  // loop rounds both to whole-hertz steps.
  for (Partial p : saw_partials(f + 1.5, 0.8, rate / 2, 0.6)) parts.push_back(p);
  Signal s = periodic(loop, rate, parts, attack + loop);
  for (int n = 0; n < attack; ++n) s[n] *= static_cast<double>(n) / attack;
  return make("saw lead", s, kToneNote, pitch, 64, attack, loop);
}

Instrument flute(int pitch, uint32_t seed) {
  double rate = tone_rate(), f = hz(pitch);
  int loop = loop_for(rate, f, 0.3);
  int attack = samples(rate, 0.12) & ~1;
  Signal s = periodic(loop, rate, {{f, 1.0}, {2 * f, 0.22, 0.1}, {3 * f, 0.08, 0.3}}, attack + loop);
  Noise noise(seed);
  Signal breath(attack + loop);
  for (double& x : breath) x = noise.next();
  // The breath is band-passed an octave above the note so that it blends with the tone.
  resonant(
      breath, rate, 0.6, [&](size_t) { return f * 2; }, true);
  for (int n = 0; n < attack + loop; ++n) {
    double x = std::min(1.0, static_cast<double>(n) / attack);
    // The breath chiffs at the onset and then stays only faintly (its loop
    // repeats a short stretch of noise, which nobody hears as a repeat).
    s[n] = s[n] * x + breath[n] * (n < attack ? 0.9 * (1 - x) + 0.05 : 0.05);
  }
  return make("flute", s, kToneNote, pitch, 64, attack, loop);
}

// --- struck tones -------------------------------------------------------

Instrument bell(int pitch, double ratio, double index, double seconds) {
  double rate = tone_rate(), f = hz(pitch);
  Signal s(samples(rate, seconds));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // The modulation fades along with the note, so the strike is bright and the tail close to a
    // pure sine. A `ratio` that is not a whole number gives the clangorous overtones of a bell.
    double i = index * std::exp(-t * 2.5);
    s[n] =
        std::sin(kTau * f * t + i * std::sin(kTau * f * ratio * t)) * exp_decay(t, seconds) * std::min(1.0, t / 0.002);
  }
  return make("bell", s, kToneNote, pitch, 64);
}

Instrument vibes(int pitch) {
  double rate = tone_rate(), f = hz(pitch);
  Signal s(samples(rate, 2.2));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    // The upper partials have much shorter decays, 0.5 and 0.12 s against 2.2 s, so the mallet's
    // brightness goes first and the fundamental rings on.
    s[n] = (std::sin(kTau * f * t) * exp_decay(t, 2.2) + 0.25 * std::sin(kTau * f * 3.98 * t) * exp_decay(t, 0.5) +
            0.08 * std::sin(kTau * f * 9.2 * t) * exp_decay(t, 0.12)) *
           std::min(1.0, t / 0.001);
  }
  return make("vibes", s, kToneNote, pitch, 64);
}

Instrument epiano(int pitch) {
  double rate = tone_rate(), f = hz(pitch);
  Signal s(samples(rate, 2.0));
  for (size_t n = 0; n < s.size(); ++n) {
    double t = n / rate;
    double tine = 0.25 * std::sin(kTau * f * 14 * t) * std::exp(-t * 40);
    // The modulator runs at the note's own frequency, so the overtones stay harmonic; its depth
    // falls from 1.2, mellowing the note as it decays.
    double body = std::sin(kTau * f * t + 1.2 * std::exp(-t * 3) * std::sin(kTau * f * t));
    s[n] = (body + tine) * exp_decay(t, 2.0) * std::min(1.0, t / 0.002);
  }
  return make("e-piano", s, kToneNote, pitch, 64);
}

}  // namespace forge::synth
