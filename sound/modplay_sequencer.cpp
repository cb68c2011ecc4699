#include "sound/modplay_sequencer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sound/modplay_card.h"
#include "sound/modplay_mixer.h"

namespace vorn {

ModuleRecord* SeqModule = nullptr;
Cell* SeqCursor = nullptr;
uint8_t SeqOrderPos = 0;
uint8_t SeqSongLength = 0;
uint8_t SeqRow = 0;
uint8_t _TEMPO = 6;
int8_t SeqTickCount = 0;
uint8_t _BPM = 125;
uint8_t MusicVolume = 255;
uint8_t SampleVolume = 255;
uint16_t SeqTracks = 0;
int16_t SeqPlayingOrder = -1;
uint8_t SeqPlayingRow = 0;
ChannelState Channels[kVoiceCount];
uint32_t PitchTable[kPitchEntries];

// 255 * sin(pi * i / 32), rounded: half a sine; the sign comes from the phase.
const uint8_t VibratoSine[32] = {
    0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
    255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25,
};

namespace {

constexpr int kRows = kRowsPerPattern;

uint8_t param_of(const ChannelState& ch) { return static_cast<uint8_t>(ch.effect & 0xFF); }
void set_param(ChannelState& ch, uint8_t p) { ch.effect = static_cast<uint16_t>((ch.effect & 0xFF00) | p); }

// Note and period indices are kept inside their tables: arpeggio offsets can
// point past note 84.
uint16_t note_period(int note) { return NotePeriods[std::min(note, kNoteCount)]; }
void set_pitch(int k, int period) { _VOICEPITCH[k] = PitchTable[std::clamp(period, 0, int{kHighestPeriod})]; }

void update_volume(int k, int volume) { _voicevolume[k] = volume * MusicVolume >> 8; }

// --- effects on the row tick ---------------------------------------------

void row_none(int, uint8_t) {}

void row_arpeggio(int k, uint8_t p) {
  if (p == 0) return;
  ChannelState& ch = Channels[k];
  ch.arpPeriods[0] = note_period(ch.note);
  ch.arpPeriods[1] = note_period(ch.note + (p >> 4));
  ch.arpPeriods[2] = note_period(ch.note + (p & 15));
}

void row_tone_portamento(int k, uint8_t p) {
  ChannelState& ch = Channels[k];
  if (p == 0) p = ch.portaSpeed;
  ch.portaSpeed = p;
  set_param(ch, p);
  ch.portaTarget = note_period(ch.note);
}

// A zero nibble takes the remembered one: vibrato 40 keeps the last depth.
uint8_t remembered(uint8_t p, uint8_t memory) {
  uint8_t v = p;
  if ((p & 0x0F) == 0) v = static_cast<uint8_t>(v | (memory & 0x0F));
  if ((p & 0xF0) == 0) v = static_cast<uint8_t>(v | (memory & 0xF0));
  return v;
}

void row_vibrato(int k, uint8_t p) {
  ChannelState& ch = Channels[k];
  ch.vibratoParam = remembered(p, ch.vibratoParam);
  set_param(ch, ch.vibratoParam);
}

void row_tremolo(int k, uint8_t p) {
  ChannelState& ch = Channels[k];
  ch.tremoloParam = remembered(p, ch.tremoloParam);
  set_param(ch, ch.tremoloParam);
}

void row_sample_offset(int k, uint8_t p) {
  const ChannelState& ch = Channels[k];
  // The offset moves within the channel's sample; a voice still playing
  // another sample (a sample number came without a note) would read past
  // that sample's buffer, so it falls silent instead.
  if (_VOICEEND[k] != SeqModule->sampleEnd[ch.sample]) {
    _voicepos[k] = _VOICEEND[k] = _VOICELOOP[k] = nullptr;
    return;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(SeqModule->sampleStart[ch.sample]);
  _voicepos[k] = reinterpret_cast<int8_t*>(start + 256u * p);  // past the end: the mixer wraps or stops
}

void row_position_jump(int, uint8_t p) {
  SeqOrderPos = p;
  SeqRow = kRows;
}

void row_set_volume(int k, uint8_t p) {
  Channels[k].volume = std::min(p, kMaxChannelVolume);
  update_volume(k, Channels[k].volume);
}

// The parameter is ignored: the next pattern always starts at row 0.
void row_pattern_break(int, uint8_t) { SeqRow = kRows; }

void row_speed(int, uint8_t p) {
  if (p == 0) return;
  if (p < 32) {
    _TEMPO = p;
    SeqTickCount = static_cast<int8_t>(p);  // the current row already lasts p ticks
  } else {
    _BPM = p;
    SetTickLength(p);
  }
}

using Effect = void (*)(int k, uint8_t p);

// Indexed by the command 0..15; 5 and 6 set nothing up, 8 (panning) and
// E (extended) are not played.
// clang-format off
constexpr Effect kRowEffects[16] = {
    row_arpeggio,        row_none,          row_none,          row_tone_portamento,
    row_vibrato,         row_none,          row_none,          row_tremolo,
    row_none,            row_sample_offset, row_none,          row_position_jump,
    row_set_volume,      row_pattern_break, row_none,          row_speed,
};
// clang-format on

// --- effects on the other ticks -------------------------------------------

void tone_portamento(int k, uint8_t speed) {
  ChannelState& ch = Channels[k];
  if (ch.period == ch.portaTarget) return;
  if (ch.period < ch.portaTarget)
    ch.period = static_cast<uint16_t>(std::min(ch.period + speed, int{ch.portaTarget}));
  else
    ch.period = static_cast<uint16_t>(std::max(ch.period - speed, int{ch.portaTarget}));
  set_pitch(k, ch.period);
}

// One step of the sine: returns the offset for phase q, depth scaled by
// 2^shift, and advances the phase.
int sine_step(uint8_t& phase, uint8_t value, int shift) {
  int q = phase;
  phase = static_cast<uint8_t>(q + 4 * (value >> 4));
  int d = VibratoSine[(q >> 2) & 31] * (value & 15) >> shift;
  return q >= 128 ? -d : d;
}

void vibrato(int k, uint8_t v) {
  ChannelState& ch = Channels[k];
  int d = sine_step(ch.vibratoPos, v, 7);
  set_pitch(k, std::clamp(ch.period + d, int{kLowestPeriod}, int{kHighestPeriod}));
}

void volume_slide(int k, uint8_t p) {
  ChannelState& ch = Channels[k];
  int up = p >> 4, down = p & 15;
  if (up != 0)
    ch.volume = static_cast<uint8_t>(std::min(ch.volume + up, int{kMaxChannelVolume}));
  else
    ch.volume = static_cast<uint8_t>(std::max(ch.volume - down, 0));
  update_volume(k, ch.volume);
}

void tick_none(int, uint8_t) {}

void tick_arpeggio(int k, uint8_t p) {
  if (p == 0) return;
  uint16_t* a = Channels[k].arpPeriods;
  std::rotate(a, a + 1, a + 3);  // note + x, note + y, note, note + x, ...
  set_pitch(k, a[0]);
}

void tick_porta_up(int k, uint8_t p) {
  ChannelState& ch = Channels[k];
  ch.period = static_cast<uint16_t>(std::max(ch.period - p, int{kLowestPeriod}));
  set_pitch(k, ch.period);
}

void tick_porta_down(int k, uint8_t p) {
  ChannelState& ch = Channels[k];
  ch.period = static_cast<uint16_t>(std::min(ch.period + p, int{kHighestPeriod}));
  set_pitch(k, ch.period);
}

void tick_porta_and_slide(int k, uint8_t p) {
  volume_slide(k, p);
  tone_portamento(k, Channels[k].portaSpeed);
}

void tick_vibrato_and_slide(int k, uint8_t p) {
  volume_slide(k, p);
  vibrato(k, Channels[k].vibratoParam);
}

void tick_tremolo(int k, uint8_t v) {
  ChannelState& ch = Channels[k];
  int d = sine_step(ch.tremoloPos, v, 6);
  update_volume(k, std::clamp(ch.volume + d, 0, int{kMaxChannelVolume}));
}

// clang-format off
constexpr Effect kTickEffects[16] = {
    tick_arpeggio,   tick_porta_up,        tick_porta_down,        tone_portamento,
    vibrato,         tick_porta_and_slide, tick_vibrato_and_slide, tick_tremolo,
    tick_none,       tick_none,            volume_slide,           tick_none,
    tick_none,       tick_none,            tick_none,              tick_none,
};
// clang-format on

void process_cell(int k, const Cell& cell) {
  ChannelState& ch = Channels[k];
  const ModuleRecord& m = *SeqModule;
  if (cell.sample != 0) {
    ch.sample = cell.sample;
    ch.volume = m.sampleVolume[cell.sample];
    update_volume(k, ch.volume);
  }
  if (cell.note != 0) {
    ch.note = cell.note;
    // Tone portamento slides to the note instead of playing it.
    if (cell.command != kTonePorta) {
      ch.period = note_period(cell.note);
      set_pitch(k, ch.period);
      _voicepos[k] = m.sampleStart[ch.sample];
      _VOICEEND[k] = m.sampleEnd[ch.sample];
      _VOICELOOP[k] = m.sampleLoop[ch.sample];
    }
  }
  ch.effect = static_cast<uint16_t>(cell.param + 256 * cell.command);
  kRowEffects[cell.command & 15](k, cell.param);
}

}  // namespace

void FillPitchTable(uint16_t rate) {
  if (rate == 0) return;  // no rate, no steps; the output cannot start anyway
  uint64_t k = (uint64_t{kPeriodClock} << 16) / rate;
  // Period p is looked up at entry p, which holds K / (p + 1).
  for (uint32_t p = 0; p < kPitchEntries; ++p) PitchTable[p] = static_cast<uint32_t>(k / (p + 1));
}

void StartSequencer(ModuleRecord* module, uint16_t rate) {
  FillPitchTable(rate);
  MusicVolume = 255;
  SampleVolume = 255;
  std::memset(Channels, 0, sizeof Channels);
  SeqTracks = 0;
  SeqPlayingOrder = -1;
  SeqPlayingRow = 0;
  if (!module) return;
  // All state is in place before the callback goes in: the output already
  // runs and may tick at any moment.
  SeqSongLength = static_cast<uint8_t>(module->songLength);
  SeqTracks = module->channels;
  _TEMPO = 6;
  _BPM = 125;
  SeqOrderPos = 0;
  SeqTickCount = 0;
  SeqRow = kRows;
  SetTickCallback(SequencerTick);
  SetTickLength(_BPM);
}

int MODPlayModule(ModuleRecord* module, uint8_t channels, uint16_t rate, uint16_t port, uint8_t irq, uint8_t dma,
                  uint8_t pollMode) {
  SeqModule = module;
  if (!StartOutput(rate, channels, port, irq, dma, pollMode)) return -1;
  StartSequencer(module, rate);
  return 0;
}

void MODStopModule() {
  ClearTickCallback();
  StopOutput();
}

void SequencerTick() {
  SeqTickCount = static_cast<int8_t>(SeqTickCount - 1);
  if (SeqTickCount > 0) {
    for (int k = 0; k < SeqTracks; ++k) kTickEffects[Channels[k].effect >> 8 & 15](k, param_of(Channels[k]));
    return;
  }
  SeqTickCount = static_cast<int8_t>(_TEMPO);
  if (SeqRow >= kRows) {
    SeqRow = 0;
    if (SeqOrderPos >= SeqSongLength) SeqOrderPos = 0;
    SeqCursor = SeqModule->patterns[SeqModule->orders[SeqOrderPos]];
    ++SeqOrderPos;
  }
  SeqPlayingOrder = static_cast<int16_t>(SeqOrderPos - 1);
  SeqPlayingRow = SeqRow;
  ++SeqRow;
  for (int k = 0; k < SeqTracks; ++k) process_cell(k, SeqCursor[k]);
  SeqCursor += SeqTracks;
}

PlayerState CurrentPlayerState() {
  PlayerState s{};
  s.order = SeqPlayingOrder;
  s.pattern = SeqModule && s.order >= 0 && s.order < kPatternSlots ? SeqModule->orders[s.order] : -1;
  s.row = SeqPlayingOrder >= 0 ? SeqPlayingRow : -1;
  s.tick = _TEMPO - SeqTickCount;
  s.speed = _TEMPO;
  s.tempo = _BPM;
  s.voice_count = SeqTracks;
  for (int k = 0; k < SeqTracks && k < kVoiceCount; ++k) {
    const ChannelState& ch = Channels[k];
    uintptr_t pos = reinterpret_cast<uintptr_t>(_voicepos[k]);
    uintptr_t end = reinterpret_cast<uintptr_t>(_VOICEEND[k]);
    uintptr_t start = SeqModule ? reinterpret_cast<uintptr_t>(SeqModule->sampleStart[ch.sample]) : 0;
    bool silent = pos >= end && pos - end + reinterpret_cast<uintptr_t>(_VOICELOOP[k]) >= end;
    s.voices[k] = {ch.period, ch.volume, _voicevolume[k], silent || start == 0 ? -1L : static_cast<long>(pos - start)};
  }
  return s;
}

std::string FormatPlayerState(const PlayerState& s) {
  char line[64];
  std::snprintf(line, sizeof line, "order %d pattern %d row %d tick %d speed %d tempo %d |", s.order, s.pattern, s.row,
                s.tick, s.speed, s.tempo);
  std::string out = line;
  for (int k = 0; k < s.voice_count; ++k) {
    const PlayerState::Voice& v = s.voices[k];
    std::snprintf(line, sizeof line, " %d/%d@%ld", v.period, v.volume, v.position);
    out += line;
  }
  return out;
}

}  // namespace vorn
