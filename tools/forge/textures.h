// The texture sets: one per section of the show, each a list of named pictures.
// Scenes refer to textures by these names; the enums give their numbers in the set.
#pragma once

#include <string>
#include <vector>

#include "tools/forge/picture.h"

namespace forge {

// Set numbers are single digits, so no two file names tex<T><n> can coincide.
// clang-format off
namespace opening {
constexpr int kSet = 0;
enum : int { circuit, lattice, chevrons, metal, logo, cone, checker, stone, arrow, stars,
             eq0, eq1, eq2, eq3, rings, hazard, glow, kCount };
}  // namespace opening

namespace lounge {
constexpr int kSet = 1;
enum : int { wood, carpet, wallpaper, tiles, keys, record, brick, curtain, poster, glass,
             marble, lamp, notes, painting, portrait, mirror, fabric, ceiling, neon, kCount };
}  // namespace lounge

namespace fire {
constexpr int kSet = 2;
enum : int { flame0, flame1, flame2, flame3, flame4, flame5, coal0, coal1, coal2, coal3,
             lava, ash, wall, grate, sparks, sign, kCount };
}  // namespace fire

namespace sky {
constexpr int kSet = 3;
enum : int { clouds, heaven, grass, marble, column, sun, rainbow, water, path, roof,
             gold, puff, leaves, arch, fall0, fall1, fall2, fall3, crystal, stars, sign,
             feather, wave, dusk, sail, kCount };
}  // namespace sky

namespace beach {
constexpr int kSet = 5;
enum : int { sand, sea0, sea1, sea2, sea3, trunk, palm, stripes, hut, sun, speaker,
             hammock, blue, kCount };
}  // namespace beach

namespace credits {
constexpr int kSet = 6;
enum : int { title, line1, line2, line3, line4, line5, line6, line7, line8, line9, end,
             floor_grid, starfield, frame, kCount };
}  // namespace credits
// clang-format on

struct TextureSet {
  int number;
  std::string name;
  std::vector<Picture> textures;
};

// All sets, made once.
const std::vector<TextureSet>& texture_sets();

}  // namespace forge
