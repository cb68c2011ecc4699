// Instruments made by synthesis: drums from noise and pitch sweeps, plucked
// strings, basses, pads, organ, bells and leads, as signed 8-bit samples with
// their tuning and, where a sound sustains, a loop that repeats seamlessly.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/forge/compose.h"

namespace forge::synth {

using Signal = std::vector<double>;
using compose::Instrument;

// A deterministic noise source (the same bytes on every run).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  double next();  // uniform in [-1, 1)
 private:
  uint32_t state_;
};

// Partials of a sound that repeats every `length` samples: each frequency is
// rounded to a whole number of cycles in that length, so the loop is seamless.
struct Partial {
  double hz;
  double amp;
  double phase = 0;  // in cycles
};
Signal periodic(int length, double rate, const std::vector<Partial>& partials, int total);

// A sample from a signal: scaled to the given peak, cut after its last
// audible byte (unless looped), even length.
Instrument make(const char* name, const Signal& s, int rate_note, int pitch, uint8_t volume, int loop_start = -1,
                int loop_length = 0, double peak = 124);

// The same sample at another default volume.
Instrument at_volume(Instrument i, uint8_t volume);

// Drums, tuned to play at their own rate on note 55 (period 160, about the
// mixing rate).
constexpr int kDrumNote = 55;
Instrument kick(double start_hz, double end_hz, double seconds, double click, uint32_t seed);
Instrument snare(double tone_hz, double snappy, double seconds, uint32_t seed);
Instrument hihat(double seconds, double brightness, uint32_t seed);
Instrument clap(uint32_t seed);
Instrument ride(double seconds, uint32_t seed);
Instrument crash(double seconds, uint32_t seed);
Instrument rim(uint32_t seed);
Instrument shaker(uint32_t seed);
Instrument tom(double hz, uint32_t seed);
Instrument brush(uint32_t seed);

// Pitched instruments; `pitch` is the note they are tuned around.
Instrument acid_bass(int pitch);
Instrument sub_bass(int pitch);                                                 // round, sustained (looped)
Instrument upright_bass(int pitch);                                             // plucked, woody
Instrument finger_bass(int pitch);                                              // warm plucked electric
Instrument pluck(int pitch, double brightness, double seconds, uint32_t seed);  // Karplus-Strong
Instrument skank(const std::vector<int>& chord_pitches, uint32_t seed);         // short strummed chop
Instrument pad(int pitch, double brightness, double detune_hz, double attack, uint32_t seed);
Instrument choir(int pitch, uint32_t seed);
Instrument organ(int pitch, const std::vector<double>& drawbars, double click);
Instrument bell(int pitch, double ratio, double index, double seconds);
Instrument vibes(int pitch);
Instrument epiano(int pitch);
Instrument square_lead(int pitch, double width);
Instrument saw_lead(int pitch);
Instrument flute(int pitch, uint32_t seed);
Instrument stab(const std::vector<int>& chord_pitches, double seconds);

}  // namespace forge::synth
