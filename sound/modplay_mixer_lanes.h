// The mixer's vector loops in 128-bit lanes: SSE4.1 on x86-64, and
// WebAssembly's SIMD in the browser, onto which emscripten maps these
// intrinsics (-msimd128 -msse4.1). A part of sound/modplay_mixer.cpp,
// included there once inside a namespace of its own, after the intrinsics
// headers and the Reader. On x86-64 each function carries the instruction
// set itself, so the rest of the program runs on any x86-64; included with
// VORN_MIX_WIDE the same loops also take 32 outputs at a time in AVX2's
// 256-bit registers, two 16-output blocks side by side, and with
// VORN_MIX_WIDEST as well (AVX-512 with VBMI's byte permutes) 64 at a time
// from one 64-byte window.
//
// They give the plain loops' numbers exactly: a volume row holds
// (sample * volume) >> 6 with an arithmetic shift and the clip table a
// clamp of (accumulator + 256) >> 1 to 0..255 (BuildMixTables alone writes
// both), so both lookups become arithmetic on 16-bit lanes.

#if defined(__x86_64__) && defined(VORN_MIX_WIDEST)
#define VORN_MIX_FN __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi"), always_inline)) inline
#define VORN_MIX_ENTRY __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#elif defined(__x86_64__) && defined(VORN_MIX_WIDE)
#define VORN_MIX_FN __attribute__((target("avx2"), always_inline)) inline
#define VORN_MIX_ENTRY __attribute__((target("avx2")))
#elif defined(__x86_64__)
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

struct Steps {
  V lo, hi;  // j * step for outputs j = 0..7 and 8..15 of a block
  V volume;
};

// One block at acc, from the 16 bytes at `first`, with its offsets moved
// up by `moved` (bytes).
template <int kBlock>
VORN_MIX_FN void block(Reader& v, const Steps& s, int16_t* acc, uint64_t first, V moved) {
  const V fraction = _mm_set1_epi16(static_cast<int16_t>(v.offset & 0xFF));
  const V at_lo = _mm_srli_epi16(_mm_add_epi16(fraction, s.lo), 8);
  const V at_hi = kBlock == 16 ? _mm_srli_epi16(_mm_add_epi16(fraction, s.hi), 8) : _mm_setzero_si128();
  const V bytes = _mm_shuffle_epi8(loadu(v.bytes + first), _mm_add_epi8(_mm_packus_epi16(at_lo, at_hi), moved));
  storeu(acc, _mm_add_epi16(loadu(acc), scaled(bytes, s.volume)));
  if constexpr (kBlock == 16)
    storeu(acc + 8, _mm_add_epi16(loadu(acc + 8), scaled(_mm_srli_si128(bytes, 8), s.volume)));
  v.offset += kBlock * v.step;
}

#ifdef VORN_MIX_WIDE
using W = __m256i;

// Two blocks of 16 at acc: the low lane of each register holds the first,
// the high lane the second, each with its own 16 bytes and fraction.
VORN_MIX_FN void wide_block(Reader& v, const W& steps_lo, const W& steps_hi, const W& volume, int16_t* acc) {
  const uint64_t second = v.offset + 16 * v.step;
  const uint32_t fractions = static_cast<uint32_t>((v.offset & 0xFF) | (second & 0xFF) << 16);
  // Words 0 and 1 of the pair, each over its lane.
  const W spread =
      _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3);
  const W fraction = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int32_t>(fractions)), spread);
  const W at = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(fraction, steps_lo), 8),
                                   _mm256_srli_epi16(_mm256_add_epi16(fraction, steps_hi), 8));
  const W window = _mm256_inserti128_si256(_mm256_castsi128_si256(loadu(v.bytes + (v.offset >> 8))),
                                           loadu(v.bytes + (second >> 8)), 1);
  const W bytes = _mm256_shuffle_epi8(window, at);
  auto* out = reinterpret_cast<W*>(acc);
  const W a = _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_cvtepi8_epi16(_mm256_castsi256_si128(bytes)), volume), 6);
  const W b =
      _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_cvtepi8_epi16(_mm256_extracti128_si256(bytes, 1)), volume), 6);
  _mm256_storeu_si256(out, _mm256_add_epi16(_mm256_loadu_si256(out), a));
  _mm256_storeu_si256(out + 1, _mm256_add_epi16(_mm256_loadu_si256(out + 1), b));
  v.offset += 32 * v.step;
}

// Pairs of 16-output blocks while both lie inside the bytes before the end;
// how many outputs that took.
VORN_MIX_FN int wide_blocks(Reader& v, const Steps& s, uint64_t left, int16_t* acc, int m) {
  const W lo = _mm256_broadcastsi128_si256(s.lo), hi = _mm256_broadcastsi128_si256(s.hi);
  const W volume = _mm256_broadcastsi128_si256(s.volume);
  int i = 0;
  for (; i + 32 <= m && ((v.offset + 16 * v.step) >> 8) + 16 <= left; i += 32) wide_block(v, lo, hi, volume, acc + i);
  return i;
}
#endif

#ifdef VORN_MIX_WIDEST
using Z = __m512i;

// 64 outputs at acc from the 64 bytes at the first one's byte: with a step
// of up to one byte their offsets (fraction + j * step) >> 8 stay below 64.
VORN_MIX_FN void widest_block(Reader& v, const Z& steps_lo, const Z& steps_hi, const Z& volume, int16_t* acc) {
  // The low bytes of the words of two registers, in order.
  const Z low_bytes =
      _mm512_set_epi8(126, 124, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96, 94, 92, 90, 88, 86,
                      84, 82, 80, 78, 76, 74, 72, 70, 68, 66, 64, 62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38,
                      36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  const Z fraction = _mm512_set1_epi16(static_cast<int16_t>(v.offset & 0xFF));
  const Z at = _mm512_permutex2var_epi8(_mm512_srli_epi16(_mm512_add_epi16(fraction, steps_lo), 8), low_bytes,
                                        _mm512_srli_epi16(_mm512_add_epi16(fraction, steps_hi), 8));
  // The zero-masked forms with every lane enabled: GCC 12 warns of the
  // plain ones' undefined pass-through operand.
  const Z bytes = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, at, _mm512_loadu_si512(v.bytes + (v.offset >> 8)));
  const __m256i first = _mm512_maskz_extracti64x4_epi64(0xF, bytes, 0),
                second = _mm512_maskz_extracti64x4_epi64(0xF, bytes, 1);
  const Z a = _mm512_srai_epi16(_mm512_mullo_epi16(_mm512_cvtepi8_epi16(first), volume), 6);
  const Z b = _mm512_srai_epi16(_mm512_mullo_epi16(_mm512_cvtepi8_epi16(second), volume), 6);
  _mm512_storeu_si512(acc, _mm512_add_epi16(_mm512_loadu_si512(acc), a));
  _mm512_storeu_si512(acc + 32, _mm512_add_epi16(_mm512_loadu_si512(acc + 32), b));
  v.offset += 64 * v.step;
}

// Blocks of 64 while their 64 bytes lie inside the bytes before the end;
// how many outputs that took.
VORN_MIX_FN int widest_blocks(Reader& v, uint64_t left, int volume, int16_t* acc, int m) {
  const Z step = _mm512_set1_epi16(static_cast<int16_t>(v.step));
  const Z j = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                               9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const Z lo = _mm512_mullo_epi16(j, step), hi = _mm512_add_epi16(lo, _mm512_slli_epi16(step, 5));
  const Z vol = _mm512_set1_epi16(static_cast<int16_t>(volume));
  int i = 0;
  for (; i + 64 <= m && (v.offset >> 8) + 64 <= left; i += 64) widest_block(v, lo, hi, vol, acc + i);
  return i;
}
#endif

// Adds m outputs of voice v to acc, a block at a time, then one at a time.
// The caller keeps every read of the m outputs among the `left` bytes
// before the voice's end; the 16 bytes a block loads are kept there too:
// near the end they are the last 16, the block's bytes found at offsets
// moved up by as much.
template <int kBlock>
VORN_MIX_FN void add_blocks(Reader& v, int volume, uint64_t left, int16_t* acc, int m) {
  const V step = _mm_set1_epi16(static_cast<int16_t>(v.step));
  const V lo = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), step);
  const Steps s{lo, _mm_add_epi16(lo, _mm_slli_epi16(step, 3)), _mm_set1_epi16(static_cast<int16_t>(volume))};
  int i = 0;
#ifdef VORN_MIX_WIDE
  if constexpr (kBlock == 16) {
#ifdef VORN_MIX_WIDEST
    i = widest_blocks(v, left, volume, acc, m);
#endif
    i += wide_blocks(v, s, left, acc + i, m - i);
  }
#endif
  for (; i + kBlock <= m && (v.offset >> 8) + 16 <= left; i += kBlock)
    block<kBlock>(v, s, acc + i, v.offset >> 8, _mm_setzero_si128());
  if (left >= 16)
    for (; i + kBlock <= m; i += kBlock)
      block<kBlock>(v, s, acc + i, left - 16, _mm_set1_epi8(static_cast<char>((v.offset >> 8) - (left - 16))));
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
#ifdef VORN_MIX_WIDE
  for (; i + 16 <= n; i += 16) {
    const W s = _mm256_loadu_si256(reinterpret_cast<const W*>(acc + i));
    _mm256_storeu_si256(reinterpret_cast<W*>(into + i), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(s)));
    _mm256_storeu_si256(reinterpret_cast<W*>(into + i + 8), _mm256_cvtepi16_epi32(_mm256_extracti128_si256(s, 1)));
  }
#endif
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

// The 16 bytes of v into the ring in two words, as the audio thread reads it.
VORN_MIX_FN void store_bytes(uint8_t* to, V v) {
  alignas(16) uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<V*>(bytes), v);
  store_ring_word(to, word_of(bytes));
  store_ring_word(to + 8, word_of(bytes + 8));
}

// The clip loop: 512 accumulators to output bytes in the half, the clamp
// done by the saturating packs.
VORN_MIX_ENTRY void clip_half(const int32_t* mixed, uint8_t* half) {
  for (int i = 0; i < kHalfBytes; i += 16) {
    const V a = _mm_packs_epi32(halved(mixed + i), halved(mixed + i + 4));
    const V b = _mm_packs_epi32(halved(mixed + i + 8), halved(mixed + i + 12));
    store_bytes(half + i, _mm_packus_epi16(a, b));
  }
}

#undef VORN_MIX_FN
#undef VORN_MIX_ENTRY
