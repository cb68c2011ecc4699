// The span painter's vector loop, kLanes pixels (and scan lines) at a time,
// written once for every instruction set: a part of
// grafik/raster_span.cpp, included by each set's lanes
// (grafik/raster_lanes_*.h), which give kLanes (8 or 16), the lane types I
// (int32), F (float), D (double), M (a lane mask) and Bytes (one byte a
// lane), their operations, and VORN_LANE_FN / VORN_LANE_ENTRY (how the
// functions are compiled for that set).

#ifndef VORN_LANE_MASKED_STORES
// Without masked stores a block is stored whole, as blends: the lanes of
// `mask` take v (or the bytes), the others keep their old values.
VORN_LANE_FN void store_where(int32_t* p, I v, M mask, I old) { storeu(p, blend(old, v, mask)); }
VORN_LANE_FN void store_bytes_where(uint8_t* p, Bytes bytes, M mask) {
  const uint64_t mb = kByteMasks[signs(mask)];
  uint64_t px, b;
  std::memcpy(&px, p, 8);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&b), bytes);
  px = (px & ~mb) | (b & mb);
  std::memcpy(p, &px, 8);
}
#endif

// trunc(a / b) in the lanes by the reciprocal that Divisor (grafik/arith.h)
// uses, pushed away from zero by 2^-45, which makes it exact for all 32-bit
// a and b != 0.
VORN_LANE_FN I quotient(I a, const D& rcp) { return truncate(mul(to_double(a), rcp)); }

// The running values of a block's pixels: texture numerators, denominator and
// depth accumulator (its step for the pixel already added).
struct Lanes {
  I nu, nv, d, z;
};

// What the blocks of one polygon share, held in registers: the offsets of
// a block's pixels from its first and the step from block to block.
struct Steps {
  I du, dv, dd, su, sv, sd;
  int32_t ux, vx, wx;
};

VORN_LANE_FN Steps steps_of(const TextureFrame& t) {
  const I k = iota();
  return {mullo(k, broadcast(t.UX)),
          mullo(k, broadcast(t.VX)),
          mullo(k, broadcast(t.WX)),
          broadcast(wrap_mul(t.UX, kLanes)),
          broadcast(wrap_mul(t.VX, kLanes)),
          broadcast(wrap_mul(t.WX, kLanes)),
          t.UX,
          t.VX,
          t.WX};
}

// The lanes of the span's first block.
VORN_LANE_FN Lanes lanes_at_start(const Steps& f, const SpanStart& s) {
  return {add(broadcast(s.nu), f.du), add(broadcast(s.nv), f.dv), add(broadcast(s.d), f.dd),
          add(broadcast(s.z), mullo(add(iota(), broadcast(1)), broadcast(s.g)))};
}

// Whether Nu, Nv and D lie within +-(2^24 - 1) in every lane. Single
// precision then holds them exactly, and its correctly rounded quotient
// truncates to the integer one: a quotient that is not an integer lies at
// least 1 / |D| from the next, while rounding moves it by at most
// |N| / |D| 2^-24 < 1 / |D|. The magnitudes are tested by their high bits,
// which also catches INT32_MIN, whose magnitude stays 0x80000000.
VORN_LANE_FN bool small(const Lanes& v) {
  return none(or_(or_(abs(v.nu), abs(v.nv)), abs(v.d)), broadcast(int32_t(0xFF000000)));
}

// Whether the single-precision quotients q of large numerators and
// denominators still truncate right in the lanes of `pass`. Rounding N, D
// and N / D to single precision moves q from the true quotient by less than
// |q| 2^-22; where q - |q| 2^-20 and q + |q| 2^-20 (the margin covers their
// own rounding) truncate alike, so does the true quotient, which lies
// between them. Near +-2^31 the two ends differ, as one of them converts to
// the integer indefinite.
VORN_LANE_FN M truncates_alike(F q) {
  const F b = mul(magnitude(q), splat(0x1p-20f));
  return cmpeq(truncate(sub(q, b)), truncate(add(q, b)));
}
VORN_LANE_FN bool settled(F qu, F qv, M pass) {
  return covers(and_(truncates_alike(qu), truncates_alike(qv)), pass);  // every lane of pass is in ok
}

// The texels at the lanes' indices, one byte a lane (which is also the
// block's vs bytes): fetched by scalar loads, the indices taken out two at
// a time (fewer lane extracts), and gathered into 64-bit words, eight
// texels each. Shifts and ors in the integer units keep the vector units
// free for the divisions; inserting each byte into the vector instead is
// fewer instructions, but a chain of slow ones.
VORN_LANE_FN uint64_t eight_texels(const uint8_t* texels, const uint64_t* two) {
  uint64_t c = 0;
  for (int k = 0; k < 4; ++k) {
    c |= uint64_t(texels[uint32_t(two[k])]) << (16 * k);
    c |= uint64_t(texels[two[k] >> 32]) << (16 * k + 8);
  }
  return c;
}
template <typename Mask>
VORN_LANE_FN Bytes texels_at(const uint8_t* texels, I index, Mask pass) {
  uint64_t two[kLanes / 2];
  pairs(index, two);
  if constexpr (kLanes == 16) {
    // Kept in integer registers: GCC would otherwise combine the two words'
    // bytes in vector registers, through the stack, at three times the cost.
    const uint64_t low = pass & 0xFF ? eight_texels(texels, two) : 0;
    uint64_t high = pass >> 8 ? eight_texels(texels, two + 4) : 0, both[2] = {low, high};
    __asm__("" : "+r"(both[0]), "+r"(both[1]));
    return _mm_set_epi64x(static_cast<long long>(both[1]), static_cast<long long>(both[0]));
  } else {
    return _mm_set_epi64x(0, static_cast<long long>(eight_texels(texels, two)));
  }
}

// Pixels x0 .. x0 + kLanes - 1 of a row, of which the lanes of `inside` belong to
// the span; the others, which may lie in the next row, keep what they
// hold. With opaque texels every pixel that passes is written.
template <bool kOpaque>
VORN_LANE_FN void block(const uint8_t* texels, const SpanStart& s, int32_t x0, const Lanes& v, M inside) {
  const I depth = srai<kDepthFraction>(v.z);
  const I old = loadu(s.zb + x0);
  // Most blocks that fail, fail the depth test: it comes first, the lanes
  // with D = 0 (which paint nothing) are taken out after it.
  const M nearer = cmpgt(old, depth);
  if (none(nearer, inside)) return;
  const M pass = and_(inside, andnot(cmpeq(v.d, zero()), nearer));

  const I low7 = broadcast(127);
  I col, row;
  const F d = to_float(v.d);
  const F qu = div(to_float(v.nu), d), qv = div(to_float(v.nv), d);
  if (small(v) || settled(qu, qv, pass)) {
    col = and_(truncate(qu), low7);
    row = and_(truncate(qv), low7);
  } else {
    const D rcp = div(splat(1.0 + 0x1p-45), to_double(v.d));
    col = and_(quotient(v.nu, rcp), low7);
    row = and_(quotient(v.nv, rcp), low7);
  }
  if (kOpaque && covers(pass, all_lanes())) {
    // Every pixel painted: each texel goes straight from its load to vs.
    storeu(s.zb + x0, depth);
    uint64_t two[kLanes / 2];
    pairs(add(slli<7>(row), col), two);
    uint8_t* out = s.out + x0;
    for (int k = 0; k < kLanes / 2; ++k) {
      out[2 * k] = texels[uint32_t(two[k])];
      out[2 * k + 1] = texels[two[k] >> 32];
    }
    return;
  }
  const Bytes colours = texels_at(texels, add(slli<7>(row), col), pass);
  // Transparent texels are not written; with opaque ones the depth store
  // need not wait for the texels.
  const M write = kOpaque ? pass : andnot(zero_bytes(colours), pass);
  store_where(s.zb + x0, depth, write, old);
  store_bytes_where(s.out + x0, colours, write);
}

// The pixels x .. xr of a span's end that a block would carry past the end
// of the last row, and so of the buffers, by the plain loop, from the
// lanes v of pixels x .. x + kLanes - 1 (lane 0 holds pixel x, its depth
// step taken).
VORN_LANE_FN void buffer_end(const Steps& f, const uint8_t* texels, const SpanStart& s, int32_t x, int32_t xr,
                             const Lanes& v) {
  alignas(64) int32_t nu[kLanes], nv[kLanes], d[kLanes], z[kLanes];
  storeu(nu, v.nu);
  storeu(nv, v.nv);
  storeu(d, v.d);
  storeu(z, v.z);
  const int32_t g = wrap_sub(z[1], z[0]);
  const SpanStart at(nu[0], nv[0], d[0], wrap_sub(z[0], g), g, s.zb, s.out);
  plain_pixels(f.ux, f.vx, f.wx, texels, at, x, xr, at.nu, at.nv, at.d, at.z);
}

// One span: whole blocks from xl, then one for the pixels left.
template <bool kOpaque>
VORN_LANE_FN void span(const Steps& f, const uint8_t* texels, const SpanStart& s, int32_t xl, int32_t xr) {
  Lanes v = lanes_at_start(f, s);
  const Lanes step{f.su, f.sv, f.sd, broadcast(wrap_mul(s.g, kLanes))};
  int32_t x = xl;
  for (; x + kLanes - 1 <= xr; x += kLanes) {
    block<kOpaque>(texels, s, x, v, all_lanes());
    v = {add(v.nu, step.nu), add(v.nv, step.nv), add(v.d, step.d), add(v.z, step.z)};
  }
  if (x > xr) return;
  // The tail, or a short span: a block with the span's lanes enabled. Past
  // a row's end it reaches into the next row, where its masked lanes write
  // nothing or what they read; past the last row the plain loop ends it.
  if (x + kLanes - 1 <= kScreenRight || s.zb + x < zbuffer + (kScreenRows * kScreenWidth - (kLanes - 1))) {
    block<kOpaque>(texels, s, x, v, lanes_below(xr - x + 1));
  } else {
    buffer_end(f, texels, s, x, xr, v);
  }
}

// trunc(a / b) in the lanes, exact for 32-bit a and b (a quotient that is
// not an integer lies at least 1 / |b| from the next, far beyond double's
// rounding); lanes with b <= 0 give 0. Where a and b lie within
// +-(2^24 - 1), as mostly, single precision is exact too (see small()).
VORN_LANE_FN I divide_positive(I a, I b) {
  const I q = none(or_(abs(a), abs(b)), broadcast(int32_t(0xFF000000))) ? truncate(div(to_float(a), to_float(b)))
                                                                        : truncate(div(to_double(a), to_double(b)));
  return select(q, cmpgt(b, zero()));
}

// cx x + cz + cy y in the lanes, wrapping.
VORN_LANE_FN I plane(int32_t cx, int32_t cz, int32_t cy, I x, I y) {
  return add(add(broadcast(cz), mullo(y, broadcast(cy))), mullo(x, broadcast(cx)));
}

// trunc(n / e.dy) in the lanes, for the lines on which the edge is crossed.
template <bool kSingle>
VORN_LANE_FN I by_dy(const WalkEdge& e, I n) {
  if (kSingle) return truncate(div(to_float(n), splat(float(e.dy))));
  return quotient(n, splat(e.rcp));
}

// Lines y .. y + kLanes - 1 and where the polygon's edges (in its edge
// order) cross them, into the table at line index k.
template <bool kSingle>
VORN_LANE_FN void walk(const TextureFrame& t, const WalkEdge* edges, int n, int32_t y, int k, SpanTable& out) {
  const I lines = add(broadcast(y), iota());
  I xl = broadcast(kSpanStartLeft), xr = broadcast(kSpanStartRight);
  I zl = zero(), zr = zl;
  for (int i = 0; i < n; ++i) {
    const WalkEdge& e = edges[i];
    if (e.ylo > y + kLanes - 1 || e.yhi < y) continue;  // crosses none of the lines
    const M outside = or_(cmpgt(broadcast(e.ylo), lines), cmpgt(lines, broadcast(e.yhi)));
    const I dyy = sub(lines, broadcast(e.sy));
    const I x = add(broadcast(e.sx), by_dy<kSingle>(e, mullo(dyy, broadcast(e.dx))));
    const I z = add(broadcast(e.sz), by_dy<kSingle>(e, mullo(dyy, broadcast(e.dz))));
    // Strict comparisons: where edges meet at the same x the first wins.
    const M left = andnot(outside, cmpgt(xl, x));
    const M right = andnot(outside, cmpgt(x, xr));
    xl = blend(xl, x, left);
    zl = blend(zl, z, left);
    xr = blend(xr, x, right);
    zr = blend(zr, z, right);
  }
  xl = max(xl, broadcast(kScreenLeft));
  xr = min(xr, broadcast(kScreenRight));
  // For a span of one pixel the step is 0, so it gets the depth zl.
  const I g = divide_positive(slli<kDepthFraction>(sub(zr, zl)), sub(xr, xl));
  storeu(out.xl + k, xl);
  storeu(out.xr + k, xr);
  storeu(out.nu + k, plane(t.UX, t.UZ, t.UY, xl, lines));
  storeu(out.nv + k, plane(t.VX, t.VZ, t.VY, xl, lines));
  storeu(out.d + k, plane(t.WX, t.WZ, t.WY, xl, lines));
  storeu(out.z + k, slli<kDepthFraction>(zl));
  storeu(out.g + k, g);
}

// All scan lines of one polygon with the vertices v (five, the last ones
// repeated for fewer), from ymin to ymax (within the screen): first the
// spans of all lines are found, kLanes lines at a time, then painted.
template <bool kOpaque>
VORN_LANE_ENTRY void polygon(const TextureFrame& frame, const uint8_t* texels, const Vertex* v, int32_t ymin,
                             int32_t ymax) {
  const TextureFrame t = frame;  // a local copy: the stores to the buffers cannot alias it
  WalkEdge edges[5];
  const int n = walk_edges(v, edges);
  SpanTable spans;
  if (single_walk(edges, n)) {
    for (int32_t y = ymin; y <= ymax; y += kLanes) walk<true>(t, edges, n, y, y - ymin, spans);
  } else {
    for (int32_t y = ymin; y <= ymax; y += kLanes) walk<false>(t, edges, n, y, y - ymin, spans);
  }
  const Steps f = steps_of(t);
  const int row0 = (ymin - kScreenTop) * kScreenWidth - kScreenLeft;
  for (int k = 0; k <= ymax - ymin; ++k) {
    const int32_t xl = spans.xl[k], xr = spans.xr[k];
    if (xl > xr) continue;
    const int row = row0 + k * kScreenWidth;
    const SpanStart s(spans.nu[k], spans.nv[k], spans.d[k], spans.z[k], spans.g[k], zbuffer + row, vs + row);
    span<kOpaque>(f, texels, s, xl, xr);
  }
}

// One scan line on its own, for PaintSpan.
VORN_LANE_ENTRY void line(const TextureFrame& t, const uint8_t* texels, const SpanStart& s, int32_t xl, int32_t xr) {
  span<false>(steps_of(t), texels, s, xl, xr);
}
