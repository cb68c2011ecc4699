// Fuzzes the mixer's vector loops against the plain ones: the input is a
// set of voices (their bytes, ends, loops, positions, fractions, pitches and
// volumes) and a list of chunk lengths, mixed once by the plain loops and
// once by the vector ones in each width (the processor's widest, AVX2's,
// and the 128-bit ones the web build uses), then one refill of the ring;
// the sums, the voices' positions and the output bytes must all agree. A
// mismatch aborts. Each voice's bytes are their own buffer of exactly that
// size, so that a read past them shows under the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "sound/modplay_mixer.h"
#include "support/mixer_rig.h"

namespace {

struct Voice {
  std::vector<int8_t> bytes;
  size_t loop, pos;
  uint32_t frac, pitch;
  int32_t volume;
};

struct Mixed {
  std::vector<int32_t> sums;
  std::vector<uint64_t> positions;  // byte offset and fraction of each voice after each chunk
  std::vector<uint8_t> ring;

  bool operator==(const Mixed&) const = default;
};

Mixed mix(std::vector<Voice>& voices, const std::vector<int>& chunks) {
  test_support::MixerRig rig(22222, static_cast<uint16_t>(voices.size()));
  for (size_t k = 0; k < voices.size(); ++k) {
    Voice& v = voices[k];
    int8_t* data = v.bytes.data();
    vorn::_voicepos[k] = data + v.pos;
    vorn::_VOICEEND[k] = data + v.bytes.size();
    vorn::_VOICELOOP[k] = data + v.loop;
    vorn::_VOICEFRAC[k] = v.frac << 24;
    vorn::_VOICEPITCH[k] = v.pitch;
    vorn::_voicevolume[k] = v.volume;
  }
  Mixed out;
  for (int n : chunks) {
    std::vector<int32_t> acc(n, 777);
    vorn::MixChunk(acc.data(), n);
    out.sums.insert(out.sums.end(), acc.begin(), acc.end());
    for (size_t k = 0; k < voices.size(); ++k) {
      // Addresses, as a finished voice's position may lie past its bytes.
      uint64_t offset =
          reinterpret_cast<uintptr_t>(vorn::_voicepos[k]) - reinterpret_cast<uintptr_t>(voices[k].bytes.data());
      out.positions.push_back(offset << 8 | vorn::_VOICEFRAC[k] >> 24);
    }
  }
  out.ring = rig.refill();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::vector<Voice> voices(1 + in.byte() % vorn::kVoiceCount);
  for (Voice& v : voices) {
    // Lengths from 1 to 4096 bytes; pitches mostly below two bytes a
    // sample, where the vector blocks run, sometimes up to 16.
    const size_t length = 1 + (in.byte() | in.byte() << 8) % 4096;
    v.bytes.resize(length);
    const uint8_t fill = in.byte();
    for (size_t i = 0; i < length; ++i) v.bytes[i] = static_cast<int8_t>(fill * 37 + i * (fill | 1) + (i >> 5));
    v.loop = (in.byte() | in.byte() << 8) % (length + 1);
    v.pos = (in.byte() | in.byte() << 8) % (2 * length);
    v.frac = in.byte();
    const uint32_t pitch = in.word();
    v.pitch = pitch >> 31 ? pitch % (16 << 16) : pitch % (3 << 16);
    v.volume = static_cast<int8_t>(in.byte());
  }
  std::vector<int> chunks;
  while (!in.done() && chunks.size() < 32) chunks.push_back(1 + (in.byte() | in.byte() << 8) % 512);
  if (chunks.empty()) chunks = {512, 448, 64};

  vorn::UseMixLoop(vorn::MixLoop::plain);
  std::vector<Voice> start = voices;
  const Mixed plain = mix(voices, chunks);
  for (vorn::MixLoop loop : {vorn::MixLoop::widest, vorn::MixLoop::wide, vorn::MixLoop::narrow}) {
    vorn::UseMixLoop(loop);
    voices = start;
    if (mix(voices, chunks) != plain) std::abort();
  }
  vorn::UseMixLoop(vorn::MixLoop::widest);
  return 0;
}
