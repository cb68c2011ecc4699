// The mixer's vector loops in 128-bit lanes: SSE4.1 on x86-64, and
// WebAssembly's SIMD in the browser, onto which emscripten maps these
// intrinsics (-msimd128 -msse4.1). A part of sound/modplay_mixer.cpp,
// included there once inside a namespace of its own, after the intrinsics
// headers and the Reader. On x86-64 each function carries the instruction
// set itself, so the rest of the program runs on any x86-64.
//
// They give the plain loops' numbers exactly: a volume row holds
// (sample * volume) >> 6 with an arithmetic shift and the clip table a
// clamp of (accumulator + 256) >> 1 to 0..255 (BuildMixTables alone writes
// both), so both lookups become arithmetic on 16-bit lanes.

#if defined(__x86_64__)
#define VORN_MIX_FN __attribute__((target("sse4.1"), always_inline)) inline
#define VORN_MIX_ENTRY __attribute__((target("sse4.1")))
#else
#define VORN_MIX_FN __attribute__((always_inline)) inline
#define VORN_MIX_ENTRY
#endif

using V = __m128i;

VORN_MIX_FN V loadu(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
VORN_MIX_FN void storeu(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }

// (sample * volume) >> 6 of eight sign-extended bytes.
VORN_MIX_FN V scaled(V bytes, V volume) { return _mm_srai_epi16(_mm_mullo_epi16(_mm_cvtepi8_epi16(bytes), volume), 6); }

// A block is kBlock outputs whose bytes all lie in the 16 from the byte at
// the block's first position: those of outputs j are at
// (fraction + j * step) >> 8, which stays below 16 for 16 outputs with a
// step of up to one byte and for 8 with one of up to 548/256 bytes.
template <int kBlock>
constexpr uint64_t kMaxStep = (16 * 256 - 1 - 255) / (kBlock - 1);

// Adds m outputs of voice v to acc, a block at a time while the block's 16
// bytes lie inside the `left` bytes before the voice's end, then one at a
// time. The caller keeps every read of the m outputs before the end.
template <int kBlock>
VORN_MIX_FN void add_blocks(Reader& v, int volume, uint64_t left, int16_t* acc, int m) {
  const V step = _mm_set1_epi16(static_cast<int16_t>(v.step));
  const V lo = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), step);  // j * step, j = 0..7
  const V hi = _mm_add_epi16(lo, _mm_slli_epi16(step, 3));                       // j = 8..15
  const V vol = _mm_set1_epi16(static_cast<int16_t>(volume));
  int i = 0;
  for (; i + kBlock <= m; i += kBlock) {
    const uint64_t first = v.offset >> 8;
    if (first + 16 > left) break;
    const V fraction = _mm_set1_epi16(static_cast<int16_t>(v.offset & 0xFF));
    const V at_lo = _mm_srli_epi16(_mm_add_epi16(fraction, lo), 8);
    const V at_hi = kBlock == 16 ? _mm_srli_epi16(_mm_add_epi16(fraction, hi), 8) : _mm_setzero_si128();
    const V bytes = _mm_shuffle_epi8(loadu(v.bytes + first), _mm_packus_epi16(at_lo, at_hi));
    storeu(acc + i, _mm_add_epi16(loadu(acc + i), scaled(bytes, vol)));
    if constexpr (kBlock == 16)
      storeu(acc + i + 8, _mm_add_epi16(loadu(acc + i + 8), scaled(_mm_srli_si128(bytes, 8), vol)));
    v.offset += kBlock * v.step;
  }
  for (; i < m; ++i) acc[i] = static_cast<int16_t>(acc[i] + v.next());
}

VORN_MIX_FN void add_voice(Reader& v, int volume, uint64_t left, int16_t* acc, int m) {
  if (v.step <= kMaxStep<16>)
    add_blocks<16>(v, volume, left, acc, m);
  else if (v.step <= kMaxStep<8>)
    add_blocks<8>(v, volume, left, acc, m);
  else
    for (int i = 0; i < m; ++i) acc[i] = static_cast<int16_t>(acc[i] + v.next());
}

// Widens the n sums to the 32-bit accumulators.
VORN_MIX_FN void widen(const int16_t* acc, int32_t* into, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const V s = loadu(acc + i);
    storeu(into + i, _mm_cvtepi16_epi32(s));
    storeu(into + i + 4, _mm_cvtepi16_epi32(_mm_srli_si128(s, 8)));
  }
  for (; i < n; ++i) into[i] = acc[i];
}

// MixChunk: the voices' sums in 16-bit lanes (eight voices of -128..127 fit),
// then widened once.
VORN_MIX_ENTRY void mix_chunk(int32_t* into, int n, int voices) {
  alignas(16) int16_t acc[kHalfBytes];
  std::fill(acc, acc + n, int16_t{0});
  for (int k = 0; k < voices; ++k) {
    int16_t* a = acc;
    for (int rest = n; rest > 0;) {
      const int m = playable(k, rest);
      if (m == 0) break;  // finished: the position stays where it is
      Reader v(k);
      add_voice(v, volume_of(k), address(_VOICEEND[k]) - address(_voicepos[k]), a, m);
      v.store(k);
      a += m;
      rest -= m;
    }
  }
  widen(acc, into, n);
}

// (accumulator + 256) >> 1 of four accumulators.
VORN_MIX_FN V halved(const int32_t* p) { return _mm_srai_epi32(_mm_add_epi32(loadu(p), _mm_set1_epi32(256)), 1); }

// The clip loop: 512 accumulators to output bytes, the clamp done by the
// saturating packs.
VORN_MIX_ENTRY void clip_half(const int32_t* mixed, uint8_t* out) {
  for (int i = 0; i < kHalfBytes; i += 16) {
    const V a = _mm_packs_epi32(halved(mixed + i), halved(mixed + i + 4));
    const V b = _mm_packs_epi32(halved(mixed + i + 8), halved(mixed + i + 12));
    storeu(out + i, _mm_packus_epi16(a, b));
  }
}
