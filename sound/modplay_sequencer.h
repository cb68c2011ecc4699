// The module sequencer: walks the order list row by row, triggers samples on
// the mixer's voices and runs the effects on every tick. It has no timer of
// its own: the mixer calls SequencerTick once per tick's worth of output
// samples, so tempo follows the output sample clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sound/modplay_mixer.h"
#include "sound/soundmod_module.h"

namespace vorn {

constexpr int kPitchEntries = 3425;         // periods 0..3424
constexpr uint32_t kPeriodClock = 3579364;  // period p plays kPeriodClock / p bytes a second
constexpr uint16_t kLowestPeriod = 28, kHighestPeriod = 3424;
constexpr uint8_t kMaxChannelVolume = 64;

// The effect commands the player implements (no extended commands, no panning).
enum Fx : uint8_t {
  kArpeggio = 0x0,
  kPortaUp = 0x1,
  kPortaDown = 0x2,
  kTonePorta = 0x3,
  kVibrato = 0x4,
  kTonePortaSlide = 0x5,
  kVibratoSlide = 0x6,
  kTremolo = 0x7,
  kOffset = 0x9,
  kVolumeSlide = 0xA,
  kJump = 0xB,
  kVolume = 0xC,
  kBreak = 0xD,
  kSpeed = 0xF,  // below 32 ticks per row, from 32 on beats per minute
};

struct ChannelState {
  uint16_t note;    // last note seen, 1..84
  uint16_t period;  // base period
  uint8_t sample;   // last sample number seen
  uint8_t volume;   // 0..64
  uint16_t effect;  // command << 8 | parameter of the current row
  uint16_t portaTarget;
  uint8_t portaSpeed;
  uint8_t vibratoParam;  // speed << 4 | depth
  uint8_t vibratoPos;
  uint8_t tremoloParam;
  uint8_t tremoloPos;
  uint16_t arpPeriods[3];
};

extern ModuleRecord* SeqModule;  // null: output only, nothing sequenced
extern Cell* SeqCursor;          // first cell of the next row
extern uint8_t SeqOrderPos;      // next order position to play
extern uint8_t SeqSongLength;
extern uint8_t SeqRow;       // rows played in this pattern; 64 fetches the next
extern uint8_t _TEMPO;       // ticks per row
extern int8_t SeqTickCount;  // ticks left in the row
extern uint8_t _BPM;
extern uint8_t MusicVolume;
extern uint8_t SampleVolume;
extern uint16_t SeqTracks;  // voices 0..SeqTracks-1 play the music
// The row sounding now, for the read-out only: a jump or break sets
// SeqOrderPos and SeqRow for the next row while this one still plays.
extern int16_t SeqPlayingOrder;  // its order position; -1 before the first row
extern uint8_t SeqPlayingRow;    // 0..63
extern ChannelState Channels[kVoiceCount];

// Mixer steps per period in 16.16 source bytes per output sample.
extern uint32_t PitchTable[kPitchEntries];
// The period of each note: entry 0 (no note) is 0, then PeriodTable.
inline constexpr std::array<uint16_t, kNoteCount + 1> NotePeriods = [] {
  std::array<uint16_t, kNoteCount + 1> t{};
  for (int n = 1; n <= kNoteCount; ++n) t[n] = PeriodTable[n - 1];
  return t;
}();
extern const uint8_t VibratoSine[32];

// Starts the output and, with a module, the sequence. -1 when the output
// fails to start (SeqModule is replaced all the same).
int MODPlayModule(ModuleRecord* module, uint8_t channels, uint16_t rate, uint16_t port, uint8_t irq, uint8_t dma,
                  uint8_t pollMode);
void MODStopModule();
void SequencerTick();

// The steps of MODPlayModule behind the output start: pitch table, master
// volumes, channel state and, with a module, the sequence and its tick
// callback. Runs with the output already started at `rate`.
void StartSequencer(ModuleRecord* module, uint16_t rate);
void FillPitchTable(uint16_t rate);

// What the player is doing: for tests, progress lines and debugging.
struct PlayerState {
  int order;    // order position of the row sounding, -1 before the first row
  int pattern;  // its pattern, -1 before the first row
  int row;      // 0..63, the row sounding; -1 before the first
  int tick;     // ticks of the row already played, 0 on the row tick
  int speed;    // ticks per row
  int tempo;    // beats per minute
  struct Voice {
    int period;
    int volume;      // the channel's volume, 0..64
    int mix_volume;  // what the mixer uses
    long position;   // bytes from the sample's start, -1 when silent
  } voices[kVoiceCount];
  int voice_count;
};
PlayerState CurrentPlayerState();
// One line: "order 3 pattern 5 row 12 tick 0 speed 6 tempo 125 | 428/64@1024 ...".
std::string FormatPlayerState(const PlayerState& state);

}  // namespace vorn
