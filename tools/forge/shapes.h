// Shapes made of four-vertex polygons (the only kind the engine draws).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "tools/forge/scene.h"

namespace forge {

// Texture choice per tile of a tiled shape: column i, row j.
using TileTex = std::function<int(int i, int j)>;
inline TileTex tex_all(int t) {
  return [t](int, int) { return t; };
}

// Faces in the order front (-z), back (+z), left (-x), right (+x), top (-y), bottom (+y).
using BoxTex = std::array<int, 6>;
inline BoxTex box_all(int t) { return {t, t, t, t, t, t}; }

// A box around `centre` with edge lengths `size`; textures upright seen from outside.
// Returns the number of the first polygon.
int box(Scene& s, V3 centre, V3 size, const BoxTex& tex);
// A box without its bottom face (things standing on a floor).
int block(Scene& s, V3 centre, V3 size, const BoxTex& tex);

// A flat grid of nu x nv tiles from `corner`, tile edges `u` and `v`.
int grid(Scene& s, V3 corner, V3 u, V3 v, int nu, int nv, const TileTex& tex);

// Ground whose height (upward, so subtracted from y) is height(i, j) at grid point (i, j).
int terrain(Scene& s, V3 corner, V3 u, V3 v, int nu, int nv, const std::function<double(int, int)>& height,
            const TileTex& tex);

// A tube along z from z0 to z1, `sides` around and `rings` along, seen from inside;
// radius(k) gives the radius at ring boundary k (0..rings).
int tunnel(Scene& s, V3 axis, double z0, double z1, int sides, int rings, const std::function<double(int)>& radius,
           const TileTex& tex);

// A ring of `count` upright panels facing the centre (or outward).
int ring_of_panels(Scene& s, V3 centre, double radius, int count, double w, double h, bool facing_in,
                   const TileTex& tex);

// Text as blocks: the letters of a one-bit rendering at `px` pixels, each pixel
// `cell` units, standing in the plane z = origin.z with its top-left at origin,
// extruded `depth` units toward +z (0 for flat letters).
int letters(Scene& s, const std::string& text, V3 origin, int px, double cell, double depth, int front_tex,
            int side_tex);

}  // namespace forge
