// A small composer's toolkit for the show's tracker modules: pitches by name,
// instruments with their tuning, patterns written as phrases and drum grooves,
// chords and progressions, and a song that arranges patterns into an order
// list and writes the 31-sample module file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sound/modplay_sequencer.h"

namespace forge::compose {

// Pitches are MIDI numbers: 60 is middle C, 69 the A of 440 Hz.
int pitch(std::string_view name);  // "C4", "F#3", "Bb2"
double hz(double pitch);

// The effect commands are the player's.
using vorn::Fx;
using enum vorn::Fx;

// One module sample with its tuning: at module note `rate_note` the player
// steps through the bytes at their own rate, and that sounds as `pitch`.
struct Instrument {
  std::string name;
  std::vector<int8_t> data;  // even length, at most 131070 bytes
  uint8_t volume = 64;
  uint32_t loop_start = 0;   // bytes, even
  uint32_t loop_length = 0;  // bytes, even; 0 plays once
  int rate_note = 37;
  int pitch = 60;
};

// The player's period for module note n (1..84), and the rate in bytes per
// second at which it plays a sample there.
unsigned period_of(int note);
double rate_of(int note);

// An instrument as placed in a song: its sample number and tuning.
struct Inst {
  int number = 0;
  int rate_note = 37;
  int pitch = 60;
  int note_for(int pitch) const;  // the module note that sounds as pitch
};

struct Cell {
  uint8_t note = 0;  // module note 1..84, 0 = none
  uint8_t sample = 0;
  uint8_t command = 0;
  uint8_t param = 0;
  bool has_effect = false;
};

// A drum kit for grooves: a step letter plays an instrument at a volume
// (and a pitch, for tuned toms).
struct Hit {
  Inst inst;
  int volume = 64;
  int pitch = 60;
};
using Kit = std::map<char, Hit>;

class Pattern {
 public:
  explicit Pattern(int channels) : channels_(channels), cells_(64 * channels) {}

  int channels() const { return channels_; }
  const Cell& at(int row, int ch) const;
  Cell& at(int row, int ch);

  // A note (volume -1 keeps the sample's own volume).
  void play(int row, int ch, const Inst& inst, int pitch, int volume = -1);
  void effect(int row, int ch, uint8_t command, uint8_t param);
  void volume(int row, int ch, int volume) { effect(row, ch, kVolume, static_cast<uint8_t>(volume)); }
  void cut(int row, int ch) { volume(row, ch, 0); }
  // Speed, tempo and breaks belong to no voice: they go into the first free
  // effect slot of the row.
  void global(int row, uint8_t command, uint8_t param);
  // Let a channel die away: volume slides from `from` to row 63, replacing
  // whatever effect those rows carried (the fade wins).
  void fade(int ch, int from, uint8_t speed);
  bool plays(int ch) const;  // any note on the channel

  // A phrase: whitespace-separated tokens, one step = `step` rows.
  //   C4      a note for one step     C4:3  for three steps
  //   .  .:2  rest, the last note rings on
  //   ^  ^:2  cut the sound, then rest
  //   suffixes: ~ vibrato while the note holds, / glide into the note
  //   (tone portamento), @40 the note's volume.
  // Returns the row after the phrase.
  int phrase(int ch, int row, const Inst& inst, std::string_view text, int step = 1, int transpose = 0);
  // A groove: one character a row, from `row` on; '.' rests. Repeats the
  // steps until `rows` rows are filled (0: once).
  void groove(int ch, int row, const Kit& kit, std::string_view steps, int rows = 0);

 private:
  int channels_;
  std::vector<Cell> cells_;
};

// Chords by symbol: "C", "Am", "G7", "Fmaj7", "Dm7", "Bm7b5", "Edim7",
// "Csus4", "Gsus2", "Am9", "Fmaj9", "C6", "Dm6", "Cadd9", "E7#9" ...
struct Chord {
  std::string symbol;
  int root = 0;                // pitch class 0..11
  std::vector<int> intervals;  // from the root, the root itself first
  int bass(int low) const;     // the root at or above `low`
  // The chord's tones in [low, high], ascending.
  std::vector<int> tones(int low, int high) const;
  // `count` tones near the previous voicing (smooth voice leading), with the
  // highest at most `high`.
  std::vector<int> voicing(int count, int low, int high, const std::vector<int>& previous = {}) const;
  bool has(int pitch) const;
};
Chord chord(std::string_view symbol);
// "Dm7 G7 Cmaj7 Cmaj7": one chord per word.
std::vector<Chord> progression(std::string_view symbols);

// A scale for melodies: steps move along it.
struct Scale {
  int root = 0;              // pitch class
  std::vector<int> degrees;  // semitones from the root
  bool has(int pitch) const;
  int step(int pitch, int steps) const;  // `steps` scale steps away (pitch snapped onto the scale first)
};
Scale major(int root);
Scale minor(int root);

// Deterministic choices for generated parts.
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  int roll(int sides);  // 0..sides-1
  template <class T>
  const T& pick(const std::vector<T>& options) {
    return options[roll(static_cast<int>(options.size()))];
  }

 private:
  uint32_t state_;
};

// A pitch's name as phrases write it: 61 -> "C#4".
std::string name(int pitch);

// A generated tune over one chord a bar, as a phrase (one step a row).
// Each bar takes a rhythm from `rhythms` (durations in rows adding up to 16,
// negative for rests); notes move along the scale, and long notes and bar
// starts land on chord tones. `last` carries the line on.
struct TuneStyle {
  std::vector<std::vector<int>> rhythms;
  int low = 60, high = 84;
  bool vibrato = true;  // on notes of six rows or more
};
std::string tune(const std::vector<Chord>& bars, const Scale& scale, const TuneStyle& style, int& last, Dice& dice);

// The whole piece: instruments, patterns and the order list.
class Song {
 public:
  Song(std::string name, int channels) : name_(std::move(name)), channels_(channels) {}

  int channels() const { return channels_; }
  Inst add(Instrument instrument);
  Pattern pattern() const { return Pattern(channels_); }
  int add(const Pattern& pattern);  // its pattern number
  void order(int pattern) { orders_.push_back(pattern); }
  void order(const std::vector<int>& patterns);
  const std::vector<int>& orders() const { return orders_; }

  std::vector<uint8_t> bytes() const;  // the module file

 private:
  std::string name_;
  int channels_;
  std::vector<Instrument> instruments_;
  std::vector<Pattern> patterns_;
  std::vector<int> orders_;
};

}  // namespace forge::compose
