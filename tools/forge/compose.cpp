/*
 * Turns short text notation into tracker patterns and packs patterns and samples into the bytes of
 * a module file. Pitches are semitone numbers with 69 as A4; an Inst maps them to 1-based notes of
 * the period table, where 0 means an empty cell. Samples go into a Song first, because patterns
 * need the Inst handles it returns; finished patterns are then added, ordered and written by
 * bytes(). Chords, scales and dice feed tune(), whose output is text for phrase(). A cell has one
 * effect slot, shared by volume, vibrato, glide and slides.
 */
#include "tools/forge/compose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "sound/soundmod_module.h"

namespace forge::compose {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("music: " + what); }

int pitch_class(char letter) {
  static constexpr int kClasses[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (c < 'A' || c > 'G') return -1;
  return kClasses[c - 'A'];
}

// Reads a leading pitch class with its accidentals; returns characters used.
size_t read_class(std::string_view s, int& cls) {
  // The class is not wrapped here: "Cb" gives -1 and "B#" gives 12, so that pitch() lands in the
  // neighbouring octave. Callers that need 0 to 11 reduce it themselves.
  if (s.empty() || (cls = pitch_class(s[0])) < 0) return 0;
  size_t i = 1;
  for (; i < s.size() && (s[i] == '#' || s[i] == 'b'); ++i) cls += s[i] == '#' ? 1 : -1;
  return i;
}

// The views point into the caller's text, which must outlive them. Runs of white space yield no
// empty words, so phrase() can read w[0] unchecked.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Advances i past the digits it reads, so the caller goes on at the next character.
int number(std::string_view s, size_t& i) {
  int v = 0;
  size_t start = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
  if (i == start) fail("number expected in '" + std::string(s) + "'");
  return v;
}

}  // namespace

int pitch(std::string_view name) {
  int cls = 0;
  size_t i = read_class(name, cls);
  if (i == 0 || i >= name.size()) fail("bad pitch '" + std::string(name) + "'");
  bool negative = name[i] == '-';
  if (negative) ++i;
  int octave = number(name, i);
  if (i != name.size()) fail("bad pitch '" + std::string(name) + "'");
  // Octave -1 starts at 0, so "A4" is 12 * 5 + 9 = 69 and "Cb4" is 60 - 1 = 59.
  return 12 * ((negative ? -octave : octave) + 1) + cls;
}

// Equal temperament around A4: twelve semitones double the frequency. The argument is a double, so
// pitches between semitones work too.
double hz(double p) { return 440.0 * std::pow(2.0, (p - 69.0) / 12.0); }

unsigned period_of(int note) {
  if (note < 1 || note > vorn::kNoteCount) fail("note " + std::to_string(note) + " outside the table");
  return vorn::PeriodTable[note - 1];
}

// The player steps kPeriodClock / (period + 1) source bytes a second.
double rate_of(int note) { return double(vorn::kPeriodClock) / (period_of(note) + 1); }

int Inst::note_for(int p) const {
  // rate_note is the table note at which the sample sounds at its own pitch, and one semitone is
  // one table entry. With rate_note 25 and pitch 60, asking for 67 gives note 32.
  int n = rate_note + (p - pitch);
  if (n < 1 || n > vorn::kNoteCount)
    fail("pitch " + std::to_string(p) + " outside the range of sample " + std::to_string(number));
  return n;
}

const Cell& Pattern::at(int row, int ch) const {
  if (row < 0 || row >= 64 || ch < 0 || ch >= channels_)
    fail("cell " + std::to_string(row) + "/" + std::to_string(ch) + " outside the pattern");
  return cells_[row * channels_ + ch];
}
// Shares the bounds check of the const overload. Casting const away is valid because this object
// is not const here.
Cell& Pattern::at(int row, int ch) { return const_cast<Cell&>(std::as_const(*this).at(row, ch)); }

void Pattern::play(int row, int ch, const Inst& inst, int p, int vol) {
  Cell& c = at(row, ch);
  c.note = static_cast<uint8_t>(inst.note_for(p));
  c.sample = static_cast<uint8_t>(inst.number);
  // A negative volume writes no effect and leaves the slot free. Zero or more takes the slot, so
  // such a note can carry no other command in its own row.
  if (vol >= 0) effect(row, ch, kVolume, static_cast<uint8_t>(std::min(vol, 64)));
}

void Pattern::effect(int row, int ch, uint8_t command, uint8_t param) {
  Cell& c = at(row, ch);
  // Two effects in one cell would silently lose one: a composing mistake.
  if (c.has_effect && (c.command != command || c.param != param))
    fail("two effects in cell " + std::to_string(row) + "/" + std::to_string(ch));
  c.command = command;
  c.param = param;
  c.has_effect = true;
}

// For commands that act on the whole song, where the channel does not matter. The search starts at
// the last channel, and it should run after the notes are in place, since a later effect in the
// chosen cell would throw.
void Pattern::global(int row, uint8_t command, uint8_t param) {
  for (int ch = channels_ - 1; ch >= 0; --ch)
    if (!at(row, ch).has_effect) return effect(row, ch, command, param);
  fail("no free effect slot in row " + std::to_string(row));
}

void Pattern::fade(int ch, int from, uint8_t speed) {
  for (int r = from; r < 64; ++r) {
    Cell& c = at(r, ch);
    // Clearing the flag lets the slide replace what is there instead of throwing. This includes a
    // volume set by play(), so a fade that starts on the note's own row drops that volume.
    c.has_effect = false;
    // The low nibble of a volume slide lowers the volume; masking keeps the upward nibble zero.
    effect(r, ch, kVolumeSlide, speed & 0x0F);
  }
}

bool Pattern::plays(int ch) const {
  for (int r = 0; r < 64; ++r)
    if (at(r, ch).note) return true;
  return false;
}

// Each word is a pitch, "." for a rest or "^" for a cut, followed by modifiers in any order: ":"
// length in steps, "@" volume, "~" vibrato, "/" glide. With step 2, "C4:4@40~" at row 0 plays at
// row 0, sets vibrato in rows 2 to 7 and moves on to row 8. The returned row is where the next
// phrase can continue.
int Pattern::phrase(int ch, int row, const Inst& inst, std::string_view text, int step, int transpose) {
  for (std::string_view w : words(text)) {
    size_t i = 0;
    int p = -1;
    bool cut = false;
    if (w[0] == '.') {
      i = 1;
    } else if (w[0] == '^') {
      cut = true;
      i = 1;
    } else {
      size_t j = 0;
      while (j < w.size() && w[j] != ':' && w[j] != '~' && w[j] != '/' && w[j] != '@') ++j;
      p = pitch(w.substr(0, j)) + transpose;
      i = j;
    }
    int length = 1, vol = -1;
    bool vibrato = false, glide = false;
    while (i < w.size()) {
      char m = w[i++];
      if (m == ':')
        length = number(w, i);
      else if (m == '@')
        vol = number(w, i);
      else if (m == '~')
        vibrato = true;
      else if (m == '/')
        glide = true;
      else
        fail("bad phrase token '" + std::string(w) + "'");
    }
    if (cut) this->cut(row, ch);
    if (p >= 0) {
      if (glide) {
        Cell& c = at(row, ch);
        // The sample field stays untouched, since naming a sample would reset the channel's
        // volume; the note serves only as the target of the slide.
        c.note = static_cast<uint8_t>(inst.note_for(p));
        effect(row, ch, kTonePorta, 0x06);
        // Parameter 0 continues a glide at its last speed. These rows are then taken, so adding
        // "~" to a glide longer than one step clashes in effect().
        for (int r = row + 1; r < row + length * step && r < 64; ++r) effect(r, ch, kTonePorta, 0);
        if (vol >= 0) fail("a glide keeps the volume: '" + std::string(w) + "'");
      } else {
        play(row, ch, inst, p, vol);
      }
      if (vibrato)
        for (int r = row + std::max(1, step); r < row + length * step && r < 64; ++r)
          effect(r, ch, kVibrato, r == row + std::max(1, step) ? 0x42 : 0x00);
    }
    row += length * step;
  }
  return row;
}

void Pattern::groove(int ch, int row, const Kit& kit, std::string_view steps, int rows) {
  if (steps.empty()) return;
  // With rows given, the steps repeat: "x..." over 16 rows strikes at offsets 0, 4, 8 and 12. Hits
  // that would fall past row 63 are dropped without an error.
  int count = rows > 0 ? rows : static_cast<int>(steps.size());
  for (int k = 0; k < count && row + k < 64; ++k) {
    char s = steps[k % steps.size()];
    if (s == '.' || s == ' ') continue;
    auto it = kit.find(s);
    if (it == kit.end()) fail(std::string("no drum for step '") + s + "'");
    play(row + k, ch, it->second.inst, it->second.pitch, it->second.volume);
  }
}

int Chord::bass(int low) const {
  // Finds the lowest root at or above low. The second modulo is needed because % keeps the sign:
  // for low 40 and root 0 the remainder is -4, which becomes 8 and gives 48.
  int p = low + ((root - low) % 12 + 12) % 12;
  return p;
}

bool Chord::has(int p) const {
  // Compares modulo 12, so a ninth stored as 14 matches the second in any octave.
  for (int iv : intervals)
    if (((p - root - iv) % 12 + 12) % 12 == 0) return true;
  return false;
}

std::vector<int> Chord::tones(int low, int high) const {
  std::vector<int> out;
  for (int p = low; p <= high; ++p)
    if (has(p)) out.push_back(p);
  return out;
}

// Tries each ascending choice of count tones in range and keeps the cheapest. In C major from 60
// to 72 with three notes and no previous voicing, 60 64 67 costs 3.5 + 0.6 = 4.1 and beats 64 67
// 72 at 4.9. The number of choices grows quickly with range and count.
std::vector<int> Chord::voicing(int count, int low, int high, const std::vector<int>& previous) const {
  // Candidate voicings: `count` distinct chord degrees, each placed in range.
  // Prefer the third and seventh (they name the chord), then the smallest
  // movement from the previous voicing, then a compact spread.
  std::vector<int> all = tones(low, high);
  std::vector<int> best;
  double best_cost = 1e18;
  int n = static_cast<int>(all.size());
  std::vector<int> pick(count);
  auto degree = [&](int p) { return ((p - root) % 12 + 12) % 12; };
  // A lambda cannot name itself, so it receives itself as self. Starting each level at i + 1 keeps
  // the picks ascending, and the cost terms rely on that.
  auto search = [&](auto&& self, int from, int depth) -> void {
    if (depth == count) {
      std::vector<int> v(pick.begin(), pick.end());
      std::vector<int> degrees;
      for (int p : v) degrees.push_back(degree(p));
      std::sort(degrees.begin(), degrees.end());
      // Octave doublings are rejected, so asking for more notes than the chord has distinct
      // degrees ends in the failure below.
      if (std::adjacent_find(degrees.begin(), degrees.end()) != degrees.end()) return;
      double cost = 0;
      for (int iv : intervals) {
        int d = iv % 12;
        bool important = d == 3 || d == 4 || d == 10 || d == 11;
        if (important && !std::binary_search(degrees.begin(), degrees.end(), d)) cost += 40;
      }
      for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i + 1] - v[i] < 2) cost += 30;  // clusters of semitones sound muddy here
      if (!previous.empty()) {
        // Voices are matched by position from the bottom. If the previous voicing had fewer notes,
        // the extra ones are measured against its top note.
        for (size_t i = 0; i < v.size(); ++i) cost += std::abs(v[i] - previous[std::min(i, previous.size() - 1)]);
      } else {
        // With nothing to move from, a narrow spread wins and the top note is drawn towards three
        // semitones below high.
        cost += (v.back() - v.front()) * 0.5 + std::abs(v.back() - high + 3) * 0.3;
      }
      // The strict comparison lets the first candidate found win a tie, so results are repeatable.
      if (cost < best_cost) best_cost = cost, best = v;
      return;
    }
    for (int i = from; i < n; ++i) {
      pick[depth] = all[i];
      self(self, i + 1, depth + 1);
    }
  };
  search(search, 0, 0);
  if (best.empty()) fail("no voicing in range");
  return best;
}

Chord chord(std::string_view symbol) {
  struct Quality {
    std::string_view suffix;
    std::vector<int> intervals;
  };
  // Semitones above the root; values over 11 are extensions, reduced to a degree where they are
  // used. The suffix must match in full, so the order of the rows has no effect.
  static const Quality kQualities[] = {
      {"", {0, 4, 7}},
      {"m", {0, 3, 7}},
      {"7", {0, 4, 7, 10}},
      {"maj7", {0, 4, 7, 11}},
      {"m7", {0, 3, 7, 10}},
      {"m7b5", {0, 3, 6, 10}},
      {"dim", {0, 3, 6}},
      {"dim7", {0, 3, 6, 9}},
      {"sus2", {0, 2, 7}},
      {"sus4", {0, 5, 7}},
      {"6", {0, 4, 7, 9}},
      {"m6", {0, 3, 7, 9}},
      {"9", {0, 4, 7, 10, 14}},
      {"m9", {0, 3, 7, 10, 14}},
      {"maj9", {0, 4, 7, 11, 14}},
      {"add9", {0, 4, 7, 14}},
      {"7#9", {0, 4, 7, 10, 15}},
      {"7b9", {0, 4, 7, 10, 13}},
      {"13", {0, 4, 10, 14, 21}},
      {"7sus4", {0, 5, 7, 10}},
      {"madd9", {0, 3, 7, 14}},
  };
  Chord c;
  c.symbol = symbol;
  size_t i = read_class(symbol, c.root);
  if (i == 0) fail("bad chord '" + std::string(symbol) + "'");
  // Brings roots such as "Cb" (-1) to 11. Accidentals are read before the suffix, so "Bbm7" is
  // root 10 with "m7".
  c.root = (c.root % 12 + 12) % 12;
  std::string_view rest = symbol.substr(i);
  for (const Quality& q : kQualities)
    if (q.suffix == rest) {
      c.intervals = q.intervals;
      return c;
    }
  fail("unknown chord '" + std::string(symbol) + "'");
}

std::vector<Chord> progression(std::string_view symbols) {
  std::vector<Chord> out;
  for (std::string_view w : words(symbols)) out.push_back(chord(w));
  return out;
}

bool Scale::has(int p) const {
  int d = ((p - root) % 12 + 12) % 12;
  return std::find(degrees.begin(), degrees.end(), d) != degrees.end();
}

// A pitch outside the scale first drops to the scale note below it, then moves. In C major, 61
// goes to 62 for one step up and to 59 for one step down. The degrees must include a value from 0
// to 11, because the loops end only on a scale note.
int Scale::step(int p, int steps) const {
  while (!has(p)) --p;
  for (; steps > 0; --steps) do
      ++p;
    while (!has(p));
  for (; steps < 0; ++steps) do
      --p;
    while (!has(p));
  return p;
}

Scale major(int root) { return Scale{root % 12, {0, 2, 4, 5, 7, 9, 11}}; }
Scale minor(int root) { return Scale{root % 12, {0, 2, 3, 5, 7, 8, 10}}; }

// The sequence depends only on the state, so equal seeds repeat a tune. The low eight bits are
// discarded because they have short cycles in this kind of generator. sides must be above zero.
int Dice::roll(int sides) {
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<int>((state_ >> 8) % static_cast<uint32_t>(sides));
}

// For pitches from 0 up this is the inverse of pitch(), written with sharps: 69 gives "A4".
std::string name(int p) {
  static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[((p % 12) + 12) % 12]) + std::to_string(p / 12 - 1);
}

// last carries the final pitch in and out, so consecutive calls join into one line. The order of
// the dice calls is part of the result: adding or moving one changes the tune a seed produces.
std::string tune(const std::vector<Chord>& bars, const Scale& scale, const TuneStyle& style, int& last, Dice& dice) {
  // The line follows a contour across the phrase (an arch, a rise, a fall or
  // a wave above the middle of the range); it steps along the scale towards
  // each bar's target and lands on chord tones.
  static const std::vector<std::vector<int>> kContours = {{0, 5, 9, 3}, {0, 3, 6, 9}, {9, 6, 3, 0},
                                                          {3, 8, 2, 6}, {5, 9, 7, 2}, {2, 0, 5, 8}};
  const std::vector<int>& contour = dice.pick(kContours);
  int middle = style.low + (style.high - style.low) * 2 / 5;
  auto chord_tone = [&](const Chord& c, int aim, int avoid) {
    int best = aim, distance = 99;
    for (int t : c.tones(style.low, style.high)) {
      // Repeating the avoided pitch costs three extra semitones. Aiming at 65 in C major after 64,
      // the repeat costs 4 and 67 costs 2, so 67 wins.
      int d = std::abs(t - aim) + (t == avoid ? 3 : 0);
      if (d < distance) distance = d, best = t;
    }
    return best;
  };
  std::string out;
  for (size_t b = 0; b < bars.size(); ++b) {
    const Chord& c = bars[b];
    int target = middle + contour[b % contour.size()];
    const std::vector<int>& rhythm = dice.pick(style.rhythms);
    bool first = true;
    for (size_t k = 0; k < rhythm.size(); ++k) {
      int d = rhythm[k];
      // A negative length in the rhythm is a silence of that many steps, written as a cut.
      if (d < 0) {
        out += "^:" + std::to_string(-d) + " ";
        continue;
      }
      bool last_of_phrase = b + 1 == bars.size() && k + 1 == rhythm.size();
      int p;
      if (last_of_phrase) {
        // The phrase comes to rest near the middle; -1 means no pitch is avoided.
        p = chord_tone(c, middle, -1);
      } else if (first || d >= 6) {
        // Goes half of the way to the target, give or take a semitone: from 60 towards 70 it aims
        // at 64 to 66.
        int aim = (last + target) / 2 + dice.roll(3) - 1;
        p = chord_tone(c, aim, last);
      } else {
        int direction = target > last ? 1 : target < last ? -1 : (dice.roll(2) ? 1 : -1);
        // Short notes inside a bar are passing notes on the scale, and about one in five skips a
        // degree.
        p = scale.step(last, direction * (dice.roll(5) == 0 ? 2 : 1));
      }
      p = std::clamp(p, style.low, style.high);
      out += name(p) + ":" + std::to_string(d) + (style.vibrato && d >= 6 ? "~" : "") + " ";
      last = p;
      first = false;
    }
  }
  return out;
}

Inst Song::add(Instrument instrument) {
  if (instruments_.size() >= 31) fail("more than 31 samples in " + name_);
  if (instrument.name.size() > 22) fail("sample name '" + instrument.name + "' longer than 22 bytes");
  // The header stores the length in 16-bit words, so it must be even and at most 65535 * 2 bytes.
  if (instrument.data.size() % 2 || instrument.data.size() > 131070)
    fail("sample " + instrument.name + " has an odd or too large length");
  if (instrument.loop_length && (instrument.loop_start % 2 || instrument.loop_length % 2 ||
                                 instrument.loop_start + instrument.loop_length > instrument.data.size()))
    fail("sample " + instrument.name + " has a bad loop");
  instruments_.push_back(std::move(instrument));
  const Instrument& i = instruments_.back();
  // Sample numbers start at 1, as 0 in a cell means no sample; taking the size after the insertion
  // gives that number.
  return Inst{static_cast<int>(instruments_.size()), i.rate_note, i.pitch};
}

int Song::add(const Pattern& p) {
  if (p.channels() != channels_) fail("pattern with the wrong channel count");
  if (patterns_.size() >= 128) fail("more than 128 patterns in " + name_);
  patterns_.push_back(p);
  return static_cast<int>(patterns_.size()) - 1;
}

void Song::order(const std::vector<int>& patterns) {
  for (int p : patterns) order(p);
}

std::vector<uint8_t> Song::bytes() const {
  if (orders_.empty() || orders_.size() > 128) fail("order list of " + name_ + " is empty or too long");
  static const std::map<int, std::string_view> kSignatures = {{4, "M.K."}, {6, "6CHN"}, {8, "8CHN"}};
  auto signature = kSignatures.find(channels_);
  if (signature == kSignatures.end()) fail("no module layout for " + std::to_string(channels_) + " channels");

  // The header is 20 bytes of title, 31 sample records of 30 bytes, 2 bytes for song length and
  // restart, 128 orders and a 4-byte signature: 1084 in all. Zero filling leaves unused records
  // and padding blank.
  std::vector<uint8_t> f(1084, 0);
  // Words are big-endian.
  auto put_word = [&](size_t at, size_t v) {
    f[at] = static_cast<uint8_t>(v >> 8);
    f[at + 1] = static_cast<uint8_t>(v);
  };
  for (size_t i = 0; i < name_.size() && i < 20; ++i) f[i] = static_cast<uint8_t>(name_[i]);
  for (size_t n = 0; n < instruments_.size(); ++n) {
    const Instrument& s = instruments_[n];
    size_t h = 20 + 30 * n;
    for (size_t i = 0; i < s.name.size() && i < 22; ++i) f[h + i] = static_cast<uint8_t>(s.name[i]);
    put_word(h + 22, s.data.size() / 2);
    f[h + 25] = s.volume;
    put_word(h + 26, s.loop_length ? s.loop_start / 2 : 0);
    // A loop length of one word is the format's sign for a sample that does not loop.
    put_word(h + 28, s.loop_length ? s.loop_length / 2 : 1);
  }
  f[950] = static_cast<uint8_t>(orders_.size());
  f[951] = 0;
  for (size_t i = 0; i < orders_.size(); ++i) {
    if (orders_[i] < 0 || orders_[i] >= static_cast<int>(patterns_.size())) fail("order names a missing pattern");
    f[952 + i] = static_cast<uint8_t>(orders_[i]);
  }
  for (int i = 0; i < 4; ++i) f[1080 + i] = static_cast<uint8_t>(signature->second[i]);

  // The file holds 1 + the largest order entry patterns; unused ones are
  // dropped rather than stored behind it.
  int count = 1 + *std::max_element(orders_.begin(), orders_.end());
  for (int p = 0; p < count; ++p)
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < channels_; ++c) {
        const Cell& cell = patterns_[p].at(r, c);
        unsigned period = cell.note ? period_of(cell.note) : 0;
        // The sample number is split across two bytes around the 12-bit period. Sample 17, period
        // 428, command 12 and parameter 32 become 11 AC 1C 20 in hex.
        f.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | ((period >> 8) & 0x0F)));
        f.push_back(static_cast<uint8_t>(period));
        f.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.command & 0x0F)));
        f.push_back(cell.param);
      }
  // Sample data carries no markers, so it must follow the order of the headers, whose lengths
  // locate it.
  for (const Instrument& s : instruments_)
    for (int8_t b : s.data) f.push_back(static_cast<uint8_t>(b));
  return f;
}

}  // namespace forge::compose
