// The polygon rasteriser: depth-buffered, perspective-correct texture
// mapping, no sorting, no culling, no shading; texel 0 is transparent.
#pragma once

#include <cstdint>

#include "grafik/vscreen.h"
#include "grafik/world.h"

namespace vorn {

constexpr int32_t kFarDepth = 3200000;  // zbuffer value at the start of a frame

// Camera-space depths (smaller is nearer), laid out like vs.
extern int32_t zbuffer[kScreenRows * kScreenWidth];

void ResetDepth();  // every zbuffer entry kFarDepth, as each frame starts

void PaintWorld(World& w);

// The pieces of PaintWorld, for the frame's tests and the fast path's checks.

// Per polygon: the nine coefficients of its texture frame, in X, Z, Y order.
// For the screen point (x, y): Nu = UX x + UZ + UY y, Nv and D alike; the
// texel row is Nv / D, the column Nu / D, each in its low 7 bits.
struct TextureFrame {
  int32_t UX, UZ, UY, VX, VZ, VY, WX, WZ, WY;
};
TextureFrame MakeTextureFrame(const Vertex& p0, const Vertex& p1, const Vertex& p3, int32_t f);

// Where the edge S-E crosses scan line y (which it spans; S.y != E.y).
struct Crossing {
  int32_t x, z;
};
Crossing EdgeCrossing(const Vertex& s, const Vertex& e, int32_t y);

// One scan line from xl to xr (screen x, already within -160..159) with the
// depths zl and zr at its ends; texels is a 128 x 128 block.
void PaintSpan(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr);
// The same pixels as PaintSpan, written the plain way, one division pair per
// pixel; the reference that PaintSpan's faster loop is checked against.
void PaintSpanPlain(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr, int32_t zl,
                    int32_t zr);

// Whether no texel of the 128 x 128 block is 0, the transparent one.
bool Opaque(const uint8_t* texels);

// How a polygon is painted: by the reference span loop, or by the fast one,
// which may be told that the texels are opaque (then a pixel that passes its
// depth test is written without looking at its texel first).
enum class Paint { plain, fast, fast_opaque };

// The fast loop runs in the widest vector registers the processor has:
// sixteen pixels at a time in AVX-512's, or eight in AVX2's, or eight in
// two 128-bit registers of SSE4.1, which WebAssembly's SIMD also offers;
// without any of them it is the plain loop. Limiting it to AVX2 (wide) or
// to the narrow ones lets one machine check each against the plain loop.
// For the whole process; the default is widest.
enum class Lanes { widest, wide, narrow };
void UseLanes(Lanes limit);

// One projected polygon with the texture frame from its camera-space record.
void PaintPolygon(const Polygon& proj, const Polygon& cam, const uint8_t* texels, int32_t f, Paint how = Paint::fast);

}  // namespace vorn
