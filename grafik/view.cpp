#include "grafik/view.h"

#include <cstdint>

#include "grafik/arith.h"
#include "grafik/camera.h"
#include "grafik/clip.h"
#include "grafik/project.h"
#include "grafik/tables.h"
#include "grafik/vscreen.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORN_VIEW_AVX512 1
#endif

namespace vorn {

namespace {

ViewLanes g_view_lanes = ViewLanes::widest;

void view_plain(const Polygon& mov, Polygon& cam, Polygon& clip, Polygon& proj, const Rotation& turn, int32_t f) {
  RotatePolygon(mov, cam, turn);
  ClipPolygon(cam, clip);
  ProjectPolygon(clip, proj, f);
}

void view_world_plain(World& w, const Rotation& turn, int32_t f) {
  for (int i = 0; i < w.polycount; ++i) view_plain(w.movpoly[i], w.campoly[i], w.clippoly[i], w.projpoly[i], turn, f);
}

#ifdef VORN_VIEW_AVX512
#define VORN_VIEW_TARGET __attribute__((target("avx2,avx512f,avx512vl")))

// In a polygon's vertex slots, component c of vertex k is int 3k + c; in
// the lanes [x | y | z] of four vertices it is lane 4c + k. The orders in
// which the slots take the lanes, for n = 1..4 vertices:
struct Orders {
  int32_t cam[5][16];    // 0..n-1 and then 0 again, the closing copy clipping adds
  int32_t front[5][16];  // 1..n-1, 0: a polygon wholly in front, clipped
  constexpr Orders() : cam{}, front{} {
    for (int n = 1; n <= 4; ++n)
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k <= n; ++k) cam[n][3 * k + c] = 4 * c + (k < n ? k : 0);
        for (int k = 0; k < n; ++k) front[n][3 * k + c] = 4 * c + (k + 1) % n;
      }
  }
};
constexpr Orders kOrders;

constexpr __mmask16 ints_of(int vertices) { return static_cast<__mmask16>((1u << 3 * vertices) - 1); }

// Rotation's turn for four points in four double lanes: the same products,
// sums and truncations, each its own instruction (everything is built with
// -ffp-contract=off, so no product is fused into a multiply-add), and the
// same integer indefinite.
VORN_VIEW_TARGET inline void turn4(__m128i& a, __m128i& b, __m256d s, __m256d c) {
  const __m256d da = _mm256_cvtepi32_pd(a), db = _mm256_cvtepi32_pd(b);
  a = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_mul_pd(da, c), _mm256_mul_pd(db, s)));
  b = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(da, s), _mm256_mul_pd(db, c)));
}

// The zeroing forms: GCC 12 warns of the undefined upper lanes of the plain
// casts and permutes.
VORN_VIEW_TARGET inline __m128i low4(__m512i v) { return _mm512_maskz_extracti32x4_epi32(0xF, v, 0); }

VORN_VIEW_TARGET inline __m512i lanes(__m128i x, __m128i y, __m128i z) {
  return _mm512_inserti32x4(_mm512_inserti32x4(_mm512_zextsi128_si512(x), y, 1), z, 2);
}

VORN_VIEW_TARGET inline void store(Polygon& p, int32_t nvert, int32_t texture, int slots, const int32_t* order,
                                   __m512i v) {
  p.nvert = nvert;
  p.texture = texture;
  _mm512_mask_storeu_epi32(p.v, ints_of(slots), _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_loadu_si512(order), v));
}

VORN_VIEW_TARGET void view_world_avx512(World& w, const Rotation& turn, int32_t f) {
  __m256d s[3], c[3];
  for (int k = 0; k < 3; ++k) {
    s[k] = _mm256_set1_pd(turn.sine(k));
    c[k] = _mm256_set1_pd(turn.cosine(k));
  }
  const __m512i xs = _mm512_setr_epi32(0, 3, 6, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i ys = _mm512_add_epi32(xs, _mm512_set1_epi32(1)), zs = _mm512_add_epi32(xs, _mm512_set1_epi32(2));
  const __m128i fs = _mm_set1_epi32(f);
  const __m256d divisor_one = _mm256_set1_pd(1.0 + 0x1p-45);  // Divisor's reciprocal, in lanes
  for (int i = 0; i < w.polycount; ++i) {
    const Polygon& mov = w.movpoly[i];
    Polygon &cam = w.campoly[i], &clip = w.clippoly[i], &proj = w.projpoly[i];
    const int n = mov.nvert;
    if (n < 1 || n > 4) {
      view_plain(mov, cam, clip, proj, turn, f);
      continue;
    }
    const __m512i v = _mm512_maskz_loadu_epi32(ints_of(n), mov.v);
    __m128i x = low4(_mm512_maskz_permutexvar_epi32(0xFFFF, xs, v));
    __m128i y = low4(_mm512_maskz_permutexvar_epi32(0xFFFF, ys, v));
    __m128i z = low4(_mm512_maskz_permutexvar_epi32(0xFFFF, zs, v));
    turn4(y, z, s[0], c[0]);
    // About y the signs of the sine terms change places: x' = x cos + z sin.
    turn4(z, x, s[1], c[1]);
    turn4(x, y, s[2], c[2]);
    const __m512i turned = lanes(x, y, z);
    store(cam, n, mov.texture, n + 1, kOrders.cam[n], turned);

    const __mmask8 used = static_cast<__mmask8>((1u << n) - 1);
    // Wholly behind the plane: no edge hands on a point.
    if ((_mm_cmplt_epi32_mask(z, _mm_setzero_si128()) & used) == used) {
      clip.nvert = proj.nvert = 0;
      clip.texture = proj.texture = mov.texture;
      continue;
    }
    const bool in_front = (_mm_cmpgt_epi32_mask(z, _mm_setzero_si128()) & used) == used;
    // Cut by the plane, or a focal distance the divisor may be zero with:
    // step after step.
    if (!in_front || f <= 0) {
      ClipPolygon(cam, clip);
      ProjectPolygon(clip, proj, f);
      continue;
    }
    store(clip, n, mov.texture, n, kOrders.front[n], turned);
    // z + f > 0 wraps past zero at worst, never onto it.
    const __m256d r = _mm256_div_pd(divisor_one, _mm256_cvtepi32_pd(_mm_add_epi32(z, fs)));
    const __m128i px = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(x, fs)), r));
    const __m128i py = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(y, fs)), r));
    store(proj, n, mov.texture, n, kOrders.front[n], lanes(px, py, z));
  }
}

bool have_avx512() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }();
  return have;
}
#endif

}  // namespace

void UseViewLanes(ViewLanes limit) { g_view_lanes = limit; }

void ViewWorld(World& w) {
  // The engine's angle rule keeps a scene's first angles inside the tables.
  const Rotation turn(angle_index(w.camang[0]), angle_index(w.camang[1]), angle_index(w.camang[2]));
#ifdef VORN_VIEW_AVX512
  if (g_view_lanes == ViewLanes::widest && have_avx512()) return view_world_avx512(w, turn, aspect);
#endif
  view_world_plain(w, turn, aspect);
}

}  // namespace vorn
