#include "grafik/vscreen.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "grafik/hrc.h"
#include "grafik/texture.h"
#include "system/ports.h"
#include "system/vga.h"

namespace vorn {

uint8_t vs[kScreenRows * kScreenWidth];
uint8_t puffer[kPufferSize];
int32_t aspect;

namespace {

constexpr int kPageLeft = 40;  // dark page columns left of the picture
constexpr uint16_t kDacWriteIndex = 0x3C8, kDacData = 0x3C9;

}  // namespace

void clearvs(int colour) { std::memset(vs, colour & 0xFF, kShownRows * kScreenWidth); }

void setaspect(int value) { aspect = value; }

namespace {

// A page byte holds eight page columns, which are four frame pixels each
// doubled; the picture starts at column 40, byte 5.
constexpr int kFirstByte = kPageLeft / 8;

// The two page bytes of eight frame pixels, indexed by which of them are
// lit (bit i for pixel i): each pixel twice, the leftmost in bit 7.
struct Doubled {
  uint8_t byte[256][2];
  constexpr Doubled() : byte{} {
    for (int lit = 0; lit < 256; ++lit)
      for (int i = 0; i < 8; ++i)
        if (lit >> i & 1) byte[lit][i / 4] |= static_cast<uint8_t>(0xC0 >> 2 * (i % 4));
  }
};
constexpr Doubled kDoubled;

// One shown row of vs into its 80 page bytes, eight pixels a table look-up.
void pack_row(const uint8_t* row, uint8_t* out) {
  for (int k = 0; k < kScreenWidth; k += 16) {
#if defined(__SSE2__)
    // Unsigned v > 10 is v - 10 (saturating) != 0.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const __m128i dark = _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(kLastDarkColour)), _mm_setzero_si128());
    const unsigned lit = ~static_cast<unsigned>(_mm_movemask_epi8(dark));
#else
    unsigned lit = 0;
    for (int i = 0; i < 16; ++i) lit |= unsigned{row[k + i] > kLastDarkColour} << i;
#endif
    std::memcpy(out + k / 4, kDoubled.byte[lit & 0xFF], 2);
    std::memcpy(out + k / 4 + 2, kDoubled.byte[lit >> 8 & 0xFF], 2);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same 64 pixels at a time: each group of four turned round, so that a
// mask bit's place, doubled, is its page bit's place in the byte.
__attribute__((target("avx512f,avx512bw,bmi2"))) void pack_row_avx512(const uint8_t* row, uint8_t* out) {
  const __m512i reverse_fours =
      _mm512_set_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203, 0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203,
                       0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203, 0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
  const __m512i dark = _mm512_set1_epi8(kLastDarkColour);
  constexpr uint64_t kEveryOther = 0x5555555555555555;
  for (int k = 0; k < kScreenWidth; k += 64) {
    const __m512i v = _mm512_shuffle_epi8(_mm512_loadu_si512(row + k), reverse_fours);
    const uint64_t lit = _mm512_cmpgt_epu8_mask(v, dark);
    const uint64_t lo = _pdep_u64(lit & 0xFFFFFFFF, kEveryOther) * 3, hi = _pdep_u64(lit >> 32, kEveryOther) * 3;
    std::memcpy(out + k / 4, &lo, 8);  // little-endian: byte j holds pixels 4j..4j+3
    std::memcpy(out + k / 4 + 8, &hi, 8);
  }
}

bool have_avx512() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
  }();
  return have;
}
#endif

PageLanes g_page_lanes = PageLanes::widest;

using PackRow = void (*)(const uint8_t* row, uint8_t* out);

PackRow row_packer() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_page_lanes == PageLanes::widest && have_avx512()) return pack_row_avx512;
#endif
  return pack_row;
}

}  // namespace

void UsePageLanes(PageLanes limit) { g_page_lanes = limit; }

void showvs() {
  std::memset(puffer, 0, sizeof puffer);
  const PackRow pack = row_packer();
  for (int y = 0; y < kShownRows; ++y) pack(vs + kScreenWidth * y, puffer + 8192 * (y % 4) + 90 * (y / 4) + kFirstByte);
  std::memcpy(hercmem, puffer, sizeof puffer);
  // The colour view shows the same frame, a byte a pixel, on the VGA.
  if (colourview()) std::memcpy(vgamem, vs, kShownRows * kScreenWidth);
  memory_written();  // the page write is an instruction the machine sees
}

void setpalette(int level) {
  if (level < 0) level = 0;
  if (level > 100) level = 100;
  // Entries are blue, green, red, unused: the order of a bitmap colour table.
  for (int i = 0; i < 256; ++i) {
    outp(kDacWriteIndex, static_cast<uint8_t>(i));
    for (int c : {2, 1, 0}) outp(kDacData, static_cast<uint8_t>((palette[i][c] >> 2) * level / 100));
  }
}

}  // namespace vorn
