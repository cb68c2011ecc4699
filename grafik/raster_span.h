// Between the rasteriser's polygon set-up and its inner loop: what a scan
// line needs that depends only on the polygon is prepared once.
#pragma once

#include <cstdint>

#include "grafik/raster.h"
#include "grafik/screen.h"

namespace vorn {

// Where a scan line's ends start before its edge crossings are taken in: xl
// one past the right end and xr left of the left end (-169 is the show's own
// value; any start left of kScreenLeft gives the same pixels). A crossing on
// the screen replaces them; a line that no edge crosses on the screen keeps
// xl > xr after clamping to the screen and paints nothing.
constexpr int kSpanStartLeft = kScreenRight + 1, kSpanStartRight = -169;

class SpanPainter {
 public:
  // Paint::plain selects the reference loop, one division pair per pixel.
  SpanPainter(const TextureFrame& t, const uint8_t* texels, Paint how = Paint::fast);
  void paint(int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr) const;
  // All scan lines ymin..ymax (within the screen) of the polygon with the
  // five vertices v, in one loop; false, painting nothing, where only the
  // per-line loop is available.
  bool paint_polygon(const Vertex* v, int32_t ymin, int32_t ymax) const;

  // The instruction set of the fast loop: none is the plain loop.
  // avx512: sixteen lanes with AVX-512's masks. In order of width.
  enum class Set : uint8_t { none, sse41, avx2, avx512 };

 private:
  const TextureFrame& t_;
  const uint8_t* texels_;
  Set set_;
  bool opaque_;
};

}  // namespace vorn
