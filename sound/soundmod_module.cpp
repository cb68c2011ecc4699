#include "sound/soundmod_module.h"

#include <algorithm>
#include <cstring>

#include "sound/modplay_sequencer.h"
#include "sound/soundmod_setup.h"
#include "system/dpmi.h"

namespace vorn {

ModuleRecord* Song = nullptr;
int32_t play = 0;

namespace {

constexpr uint16_t kShowMixRate = 22222;  // Hz

// File layout: a 1084-byte header, the patterns, then the sample data.
// 16-bit values are big-endian and count 2-byte words.
constexpr unsigned kHeaderSize = 1084;
constexpr unsigned kSampleHeaders = 20, kSampleHeaderSize = 30;
constexpr unsigned kSongLengthAt = 950, kOrdersAt = 952, kSignatureAt = 1080;
constexpr unsigned kMaxSample = kSampleSlots - 1;

struct Signature {
  char tag[4];
  uint16_t channels;
};
constexpr Signature kSignatures[] = {
    {{'M', '.', 'K', '.'}, 4},
    {{'F', 'L', 'T', '4'}, 4},
    {{'6', 'C', 'H', 'N'}, 6},
    {{'8', 'C', 'H', 'N'}, 8},
};

uint16_t channels_of(const uint8_t* header) {
  for (const Signature& s : kSignatures)
    if (std::memcmp(header + kSignatureAt, s.tag, 4) == 0) return s.channels;
  return 0;
}

unsigned word(const uint8_t* at) { return (at[0] << 8) | at[1]; }

// The first table period at or below the cell's period: the nearest note at
// or above its pitch. Periods 0..27 are no note.
uint8_t note_of(unsigned period) {
  for (int i = 0; i < kNoteCount; ++i)
    if (PeriodTable[i] <= period) return static_cast<uint8_t>(i + 1);
  return 0;
}

// Rewrites one file cell in place into the sequencer's cell form.
void convert(uint8_t* cell) {
  unsigned period = (cell[0] & 0x0F) * 256u + cell[1];
  unsigned sample = (cell[0] & 0xF0) | (cell[2] >> 4);
  uint8_t param = cell[3], command = cell[2] & 0x0F;
  cell[0] = note_of(period);
  // The record has 31 sample slots; the format's nibbles can name up to 255.
  cell[1] = static_cast<uint8_t>(sample > kMaxSample ? 0 : sample);
  cell[2] = param;
  cell[3] = command;
}

bool read_exactly(int file, void* into, unsigned bytes) {
  return dpmi::read(file, into, bytes) == static_cast<int>(bytes);
}

ModuleRecord* fail(int file, ModuleRecord* record) {
  MODFreeModule(record);
  dpmi::close(file);
  return nullptr;
}

bool read_patterns(int file, ModuleRecord* m, unsigned count) {
  unsigned bytes = m->channels * 4u * kRowsPerPattern;
  for (unsigned p = 0; p < count; ++p) {
    auto* data = static_cast<uint8_t*>(dpmi::malloc(bytes));
    m->patterns[p] = reinterpret_cast<Cell*>(data);
    if (!data || !read_exactly(file, data, bytes)) return false;
    for (unsigned c = 0; c < bytes; c += 4) convert(data + c);
  }
  return true;
}

bool read_samples(int file, ModuleRecord* m, const uint8_t* header) {
  for (unsigned n = 1; n <= kMaxSample; ++n) {
    const uint8_t* h = header + kSampleHeaders + kSampleHeaderSize * (n - 1);
    unsigned length = 2 * word(h + 22);
    if (length == 0) continue;
    unsigned loop_start = 2 * word(h + 26), loop_length = 2 * word(h + 28);
    auto* start = static_cast<int8_t*>(dpmi::malloc(length));
    m->sampleStart[n] = start;
    if (!start || !read_exactly(file, start, length)) return false;
    if (loop_length > 2) {
      // A loop reaching past the sample is cut at the sample's end; the mixer
      // must never read behind the buffer.
      unsigned from = std::min(loop_start, length);
      unsigned to = std::min(loop_start + loop_length, length);
      m->sampleLoop[n] = start + from;
      m->sampleEnd[n] = start + to;
    } else {
      // One word or none: no loop, played to its full length.
      m->sampleLoop[n] = m->sampleEnd[n] = start + length;
    }
    m->sampleVolume[n] = static_cast<uint8_t>(std::min<unsigned>(h[25], kMaxChannelVolume));
  }
  return true;
}

}  // namespace

ModuleRecord* MODLoadModule(int file) {
  uint8_t header[kHeaderSize];
  if (!read_exactly(file, header, kHeaderSize)) return fail(file, nullptr);
  uint16_t channels = channels_of(header);
  if (channels == 0) return fail(file, nullptr);

  // The record holds 128 pattern slots and 128 orders: a module naming a
  // pattern above 127 or playing more than 128 (or no) positions is refused.
  const uint8_t* orders = header + kOrdersAt;
  unsigned song_length = header[kSongLengthAt];
  unsigned highest = *std::max_element(orders, orders + kPatternSlots);
  if (highest >= kPatternSlots || song_length == 0 || song_length > kPatternSlots) return fail(file, nullptr);

  auto* m = static_cast<ModuleRecord*>(dpmi::calloc(1, sizeof(ModuleRecord)));
  if (!m) return fail(file, nullptr);
  m->channels = channels;
  m->songLength = static_cast<uint16_t>(song_length);
  std::memcpy(m->orders, orders, kPatternSlots);

  // Entries behind the song length count too: the file holds every pattern
  // the order table names.
  if (!read_patterns(file, m, highest + 1) || !read_samples(file, m, header)) return fail(file, m);
  dpmi::close(file);
  return m;
}

void MODFreeModule(ModuleRecord* record) {
  if (!record) return;
  for (Cell* p : record->patterns)
    if (p) dpmi::free(p);
  for (int n = 1; n < kSampleSlots; ++n)
    if (record->sampleStart[n]) dpmi::free(record->sampleStart[n]);
  dpmi::free(record);
}

int pmod(int file) {
  if (sb == kSoundOff) {
    dpmi::close(file);
    return 0;
  }
  play = 1;
  Song = MODLoadModule(file);
  if (!Song) return 0;  // play stays 1: modend then stops an output that never started
  // The show goes on without music when the output cannot start.
  MODPlayModule(Song, static_cast<uint8_t>(Song->channels), kShowMixRate, Port, IRQ, DRQ, 0);
  return 1;
}

void modend() {
  if (play == 1) {
    if (sb == kSoundOff) return;
    MODStopModule();  // the timer interrupt reads the record until this returns
    MODFreeModule(Song);
    Song = nullptr;
  }
  play = 0;
}

}  // namespace vorn
