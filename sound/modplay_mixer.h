// The software mixer: up to eight sample voices into 8-bit unsigned mono,
// one 512-byte half of the card's 1024-byte ring at a time. It is also the
// music's clock: it counts output samples and calls the tick callback every
// tick's worth of them. Everything here runs in the output poll (the timer
// interrupt, or MODPOLL in polling mode).
#pragma once

#include <cstdint>

#include "sound/soundmod_samples.h"

namespace vorn {

constexpr int kVoiceCount = 8;
constexpr int kRingBytes = 1024, kHalfBytes = 512;
constexpr int kVolumeRows = 65;  // volumes 0..64
constexpr uint8_t kSilence = 0x80;

// The buffers' sizes in the low-memory block; the card output lays them out
// and points the pointers below at them.
constexpr int kMixBufferBytes = kHalfBytes * 4;
constexpr int kClipTableBytes = 2048;
constexpr int kDmaBufferBytes = kRingBytes;
constexpr int kVolumeTableBytes = kVolumeRows * 256;  // starts on a 256-byte boundary

// Voices, index 0..7. A voice is silent once its position has passed its end
// and wrapping to the loop would not bring it below the end again.
extern int8_t* _voicepos[kVoiceCount];     // next sample byte to play
extern int8_t* _VOICEEND[kVoiceCount];     // one past the last byte before wrapping
extern int8_t* _VOICELOOP[kVoiceCount];    // == _VOICEEND: no loop
extern uint32_t _VOICEFRAC[kVoiceCount];   // position fraction in the top byte
extern uint32_t _VOICEPITCH[kVoiceCount];  // 16.16 source bytes per output sample
extern int32_t _voicevolume[kVoiceCount];  // mix volume 0..64

extern uint16_t MixVoices;  // voices 0..MixVoices-1 are mixed
extern uint16_t MixRate;    // Hz
extern void (*TickCallback)();
extern int32_t SamplesToTick;  // output samples left until the next tick
extern uint32_t SamplesPerTick;
extern uint16_t NextHalf;  // 0 or 512: the half of DmaBuffer filled next

extern int32_t* MixBuffer;   // 512 accumulators
extern uint8_t* ClipTable;   // 2048 entries, indexed at 1024 + accumulator
extern uint8_t* DmaBuffer;   // the ring the card plays
extern int8_t* VolumeTable;  // 65 rows of 256: row v, byte s -> s * v / 64, floored

// Where the card plays in the ring, 1..1024: values below 512 are in the
// first half. The card's DMA read-back; tests put a stand-in here.
extern uint16_t (*RingPosition)();

enum class PollResult {
  refilled,
  waiting_in_first_half,  // first half playing, second half already filled
  nothing_due,            // second half playing, first half already filled
};
PollResult PollOutput();
void MODPOLL();  // polling mode: runs the poll while the output plays

void SetTickCallback(void (*routine)());
void ClearTickCallback();
void SetTickLength(unsigned bpm);
void InitMixer();
void BuildMixTables();

// Mixes n samples (n <= 512) of voices 0..MixVoices-1 into MixBuffer.
void MixChunk(int32_t* into, int n);

// The mixing and clip loops run in vector registers where the processor
// has them: 64 samples at a time with AVX-512's byte permutes (VBMI), 32
// with AVX2, or 16 in the 128-bit registers of SSE4.1, which WebAssembly's
// SIMD also offers. They give the plain loops' bytes exactly; the plain
// loops, one sample at a time, are the reference. Limiting them to AVX2
// (wide), to the 128-bit registers (narrow) or to the plain loops lets one
// machine check each against the reference. For the whole process; the
// default is widest.
enum class MixLoop { widest, wide, narrow, plain };
void UseMixLoop(MixLoop loop);

// Master volumes and the voice-level calls. The outer two check that sound
// is enabled and pass only the low byte; the others write their voice data
// with interrupts disabled.
void MODSetMVolume(int volume);
void MODSetSVolume(int volume);
void MODSetMusicVolume(uint8_t volume);
void MODSetSampleVolume(uint8_t volume);
void MODPlaySample(int voice, const SampleRecord* record);
void MODSTOPSAMPLE(int voice);
void MODSETPERIOD(int voice, unsigned period);
void MODSETVOLUME(int voice, unsigned volume);

}  // namespace vorn
