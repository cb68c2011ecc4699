#include "sound/modplay_mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "sound/modplay_card.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_setup.h"
#include "system/ports.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORN_MIX_AVX2 1
#define VORN_MIX_LANES 1
#elif defined(__wasm_simd128__) && defined(__SSE4_1__)
#include <smmintrin.h>  // emscripten's, on WebAssembly SIMD
#include <wasm_simd128.h>
#define VORN_MIX_LANES 1
#endif

namespace vorn {

int8_t* _voicepos[kVoiceCount];
int8_t* _VOICEEND[kVoiceCount];
int8_t* _VOICELOOP[kVoiceCount];
uint32_t _VOICEFRAC[kVoiceCount];
uint32_t _VOICEPITCH[kVoiceCount];
int32_t _voicevolume[kVoiceCount];

uint16_t MixVoices = 0;
uint16_t MixRate = 0;
int32_t SamplesToTick = 0;
uint32_t SamplesPerTick = 10;
uint16_t NextHalf = 0;

int32_t* MixBuffer = nullptr;
uint8_t* ClipTable = nullptr;
uint8_t* DmaBuffer = nullptr;
int8_t* VolumeTable = nullptr;

namespace {

void no_tick() {}

// The audio thread reads the ring while the other half is written, through
// the DMA controller, which reads memory shared with another thread in
// aligned 8-byte words: the ring is stored in such words (it starts on a
// paragraph), eight bytes in one store rather than one at a time.
void store_ring_word(uint8_t* to, uint64_t bytes) {
  std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(to)).store(bytes, std::memory_order_relaxed);
}
// Eight bytes in memory order (the x86's and WebAssembly's: little-endian).
uint64_t word_of(const uint8_t* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

// Voice positions may run past their buffers (a sample offset, an
// overshoot at the end) before the wrap rule pulls them back, so their
// arithmetic is done on addresses, never on out-of-range pointers.
uintptr_t address(const int8_t* p) { return reinterpret_cast<uintptr_t>(p); }
int8_t* pointer(uintptr_t a) { return reinterpret_cast<int8_t*>(a); }

constexpr int kChunkGrid = 64;     // ticks fall on this grid inside a half
constexpr int kClipCentre = 1024;  // ClipTable index of accumulator 0

// A voice's mix volume as a volume row: above 64 it plays as 64.
int volume_of(int k) {
  return static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(_voicevolume[k]), kVolumeRows - 1));
}

// One voice as the mixing loop reads it: its volume row, its bytes, and its
// position with the 8-bit fraction as one 24.8 fixed-point offset, which
// carries from fraction to byte exactly as the 8-bit addition does.
struct Reader {
  const int8_t* __restrict row;
  const uint8_t* __restrict bytes;
  uint64_t step;    // integer part and the top 8 fraction bits of the pitch
  uint64_t offset;  // 24.8 from the voice's position

  explicit Reader(int k)
      : row(VolumeTable + volume_of(k) * 256),
        bytes(reinterpret_cast<const uint8_t*>(_voicepos[k])),
        step(_VOICEPITCH[k] >> 8),
        offset(_VOICEFRAC[k] >> 24) {}
  int32_t next() {
    int32_t s = row[bytes[offset >> 8]];  // read, then step
    offset += step;
    return s;
  }
  void store(int k) const {
    _voicepos[k] = pointer(address(_voicepos[k]) + (offset >> 8));
    _VOICEFRAC[k] = static_cast<uint32_t>(offset & 0xFF) << 24;
  }
};

// Mixes m samples of one voice; no end checks: the length estimate keeps
// every read before the end.
template <bool kStore>
void mix_voice(int k, int32_t* __restrict acc, int m) {
  Reader v(k);
#pragma GCC unroll 8
  for (int i = 0; i < m; ++i) {
    int32_t s = v.next();
    if constexpr (kStore)
      acc[i] = s;
    else
      acc[i] += s;
  }
  v.store(k);
}

// Voices k, k + 1, ... that all play the whole chunk, in one pass over the
// accumulators; integer sums, so the result is that of one pass each.
template <bool kStore, size_t... I>
void mix_group(int k, int32_t* __restrict acc, int n, std::index_sequence<I...>) {
  Reader v[] = {Reader(k + static_cast<int>(I))...};
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) {
    int32_t s = (v[I].next() + ...);
    if constexpr (kStore)
      acc[i] = s;
    else
      acc[i] += s;
  }
  (v[I].store(k + static_cast<int>(I)), ...);
}

// Wraps a voice that has passed its end back into its loop (once) and
// returns how many of the next `wanted` output samples it plays before its
// end: those whose reads all lie before it. 0: the voice is finished.
int playable(int k, int wanted) {
  uintptr_t pos = address(_voicepos[k]), end = address(_VOICEEND[k]);
  if (pos >= end) {
    uintptr_t q = pos - end + address(_VOICELOOP[k]);
    if (q >= end) return 0;
    _voicepos[k] = pointer(q);
    pos = q;
  }
  // Bytes left in 16.16; 64-bit because samples may exceed 65535 bytes.
  uint64_t left = (static_cast<uint64_t>(end - pos) << 16) - (_VOICEFRAC[k] >> 16);
  uint64_t pitch = _VOICEPITCH[k];
  if (static_cast<uint64_t>(wanted) * pitch <= left) return wanted;
  return static_cast<int>((left + pitch - 1) / pitch);
}

// Mixes n samples of voice k; voice 0 stores and so clears each chunk.
void mix_one(int k, int32_t* acc, int n) {
  while (n > 0) {
    int m = playable(k, n);
    if (m == 0) {  // finished: the position stays where it is
      if (k == 0) std::fill(acc, acc + n, 0);
      return;
    }
    if (k == 0)
      mix_voice<true>(k, acc, m);
    else
      mix_voice<false>(k, acc, m);
    acc += m;
    n -= m;
  }
}

// The plain loops, the reference for the vector ones.
void mix_chunk_plain(int32_t* into, int n, int voices) {
  if (voices == 0) std::fill(into, into + n, 0);
  // Every voice of a group plays the whole chunk: no end inside it.
  auto whole = [n](int from, int count) {
    for (int j = from; j < from + count; ++j)
      if (playable(j, n) != n) return false;
    return true;
  };
  for (int k = 0; k < voices;) {
    // Two at a time halves the passes; four run out of registers.
    if (k + 2 <= voices && whole(k, 2)) {
      k == 0 ? mix_group<true>(k, into, n, std::make_index_sequence<2>{})
             : mix_group<false>(k, into, n, std::make_index_sequence<2>{});
      k += 2;
    } else {
      mix_one(k, into, n);
      k += 1;
    }
  }
}

void clip_half_plain(const int32_t* mixed, uint8_t* half) {
  // Locals, as a byte store could otherwise alias the globals on every round.
  const uint8_t* clip = ClipTable + kClipCentre;
  for (int i = 0; i < kHalfBytes; i += 8) {
    uint8_t bytes[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) bytes[j] = clip[mixed[i + j]];
    store_ring_word(half + i, word_of(bytes));
  }
}

#ifdef VORN_MIX_LANES
namespace lanes_sse41 {
#include "sound/modplay_mixer_lanes.h"
}  // namespace lanes_sse41
#endif
#ifdef VORN_MIX_AVX2
#define VORN_MIX_WIDE 1
namespace lanes_avx2 {
#include "sound/modplay_mixer_lanes.h"
}  // namespace lanes_avx2
#define VORN_MIX_WIDEST 1
namespace lanes_avx512 {
#include "sound/modplay_mixer_lanes.h"
}  // namespace lanes_avx512
#undef VORN_MIX_WIDEST
#undef VORN_MIX_WIDE
#endif

enum class Set { none, sse41, avx2, avx512 };
MixLoop g_mix_loop = MixLoop::widest;

// The widest vector loops this processor has, within the limit UseMixLoop set.
Set best_set() {
  if (g_mix_loop == MixLoop::plain) return Set::none;
#if defined(VORN_MIX_AVX2)
  static const Set have = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
      return Set::avx512;
    return __builtin_cpu_supports("avx2") ? Set::avx2 : __builtin_cpu_supports("sse4.1") ? Set::sse41 : Set::none;
  }();
  if (have >= Set::sse41 && g_mix_loop == MixLoop::narrow) return Set::sse41;
  if (have >= Set::avx2 && g_mix_loop == MixLoop::wide) return Set::avx2;
  return have;
#elif defined(VORN_MIX_LANES)
  return Set::sse41;
#else
  return Set::none;
#endif
}

}  // namespace

void (*TickCallback)() = no_tick;
uint16_t (*RingPosition)() = nullptr;

void UseMixLoop(MixLoop loop) { g_mix_loop = loop; }

void MixChunk(int32_t* into, int n) {
  // Eight voice slots exist; no voice at all is silence.
  int voices = std::min<int>(MixVoices, kVoiceCount);
  switch (best_set()) {
#ifdef VORN_MIX_AVX2
    case Set::avx512: return lanes_avx512::mix_chunk(into, n, voices);
    case Set::avx2: return lanes_avx2::mix_chunk(into, n, voices);
#endif
#ifdef VORN_MIX_LANES
    case Set::sse41: return lanes_sse41::mix_chunk(into, n, voices);
#endif
    default: return mix_chunk_plain(into, n, voices);
  }
}

PollResult PollOutput() {
  uint16_t p = RingPosition();
  if (p < kHalfBytes) {
    if (NextHalf != kHalfBytes) return PollResult::waiting_in_first_half;
  } else if (NextHalf != 0) {
    return PollResult::nothing_due;
  }

  int32_t left = SamplesToTick;
  int done = 0;
  while (done < kHalfBytes) {
    if (left <= 0) {
      TickCallback();
      left += static_cast<int32_t>(SamplesPerTick);
    }
    int n = left > 0 ? (left + kChunkGrid - 1) / kChunkGrid * kChunkGrid : 0;
    n = std::min(n, kHalfBytes - done);
    MixChunk(MixBuffer + done, n);
    left -= n;
    done += n;
  }
  SamplesToTick = left;

  // The audio thread reads the ring a byte at a time while we write the
  // other half, so each byte is stored on its own.
  uint8_t* half = DmaBuffer + NextHalf;
  switch (best_set()) {
#ifdef VORN_MIX_AVX2
    case Set::avx512: lanes_avx512::clip_half(MixBuffer, half); break;
    case Set::avx2: lanes_avx2::clip_half(MixBuffer, half); break;
#endif
#ifdef VORN_MIX_LANES
    case Set::sse41: lanes_sse41::clip_half(MixBuffer, half); break;
#endif
    default: clip_half_plain(MixBuffer, half); break;
  }
  NextHalf ^= kHalfBytes;
  return PollResult::refilled;
}

void MODPOLL() {
  if (PollMode != 0 && Playing != 0) PollOutput();
}

void SetTickCallback(void (*routine)()) { TickCallback = routine; }
void ClearTickCallback() { TickCallback = no_tick; }

void SetTickLength(unsigned bpm) {
  // rate * 2.5 / bpm. A tick of no samples would never let a refill end.
  if (bpm == 0) return;
  uint32_t samples = MixRate * 640u / (bpm * 256u);
  SamplesPerTick = std::max<uint32_t>(samples, 1);
}

void InitMixer() {
  TickCallback = no_tick;
  NextHalf = 0;
  SamplesToTick = 0;
  SamplesPerTick = 10;
  for (int k = 0; k < kVoiceCount; ++k) {
    _voicepos[k] = _VOICEEND[k] = _VOICELOOP[k] = nullptr;
    _VOICEFRAC[k] = _VOICEPITCH[k] = 0;
    _voicevolume[k] = 0;
  }
}

void BuildMixTables() {
  const uint8_t silence[8] = {kSilence, kSilence, kSilence, kSilence, kSilence, kSilence, kSilence, kSilence};
  for (int i = 0; i < kRingBytes; i += 8) store_ring_word(DmaBuffer + i, word_of(silence));
  for (int v = 0; v < kVolumeRows; ++v)
    for (int s = 0; s < 256; ++s) {
      int sample = static_cast<int8_t>(static_cast<uint8_t>(s));
      // An arithmetic shift: floored, as the table's rows are.
      VolumeTable[v * 256 + s] = static_cast<int8_t>((sample * v) >> 6);
    }
  for (int i = 0; i < kClipTableBytes; ++i) {
    int j = i - 768;
    ClipTable[i] = static_cast<uint8_t>(j < 0 ? 0 : j >= 512 ? 255 : j / 2);
  }
}

// Master volumes and voice-level calls. The mixer reads the voices in the
// timer interrupt, so each writer keeps it out while it writes.

namespace {
int32_t mix_volume(unsigned volume, unsigned master) { return static_cast<int32_t>(volume * master >> 8); }
}  // namespace

void MODSetMVolume(int volume) {
  if (sb == kSoundOff) return;
  MODSetMusicVolume(static_cast<uint8_t>(volume & 0xFF));
}

void MODSetSVolume(int volume) {
  if (sb == kSoundOff) return;
  MODSetSampleVolume(static_cast<uint8_t>(volume & 0xFF));
}

void MODSetMusicVolume(uint8_t volume) {
  cli();
  MusicVolume = volume;
  // Voice 0 is updated even with no music channels.
  for (int k = 0; k == 0 || k < SeqTracks; ++k) _voicevolume[k] = mix_volume(Channels[k].volume, volume);
  sti();
}

void MODSetSampleVolume(uint8_t volume) {
  cli();
  SampleVolume = volume;
  for (int k = SeqTracks; k < kVoiceCount; ++k) _voicevolume[k] = mix_volume(Channels[k].volume, volume);
  sti();
}

void MODPlaySample(int voice, const SampleRecord* record) {
  cli();
  _VOICEPITCH[voice] = PitchTable[std::min<unsigned>(record->period, kHighestPeriod)];
  _voicepos[voice] = record->data;
  _VOICEEND[voice] = _VOICELOOP[voice] = record->data + record->length;
  Channels[voice].volume = static_cast<uint8_t>(record->volume);
  _voicevolume[voice] = mix_volume(record->volume, SampleVolume);
  sti();
}

void MODSTOPSAMPLE(int voice) {
  cli();
  _voicepos[voice] = _VOICEEND[voice] = _VOICELOOP[voice] = nullptr;
  sti();
}

void MODSETPERIOD(int voice, unsigned period) {
  cli();
  _VOICEPITCH[voice] = PitchTable[std::min<unsigned>(period, kHighestPeriod)];
  sti();
}

void MODSETVOLUME(int voice, unsigned volume) {
  cli();
  Channels[voice].volume = static_cast<uint8_t>(volume);
  _voicevolume[voice] = mix_volume(volume, SampleVolume);
  sti();
}

}  // namespace vorn
