// Texture sets and the palette. A set T is the files data/tex<T><n>.raw,
// n from 1; file n holds texture number n - 1, and file 1 also the palette.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kTextureSets = 30;
constexpr int kSetTextures = 40;
constexpr int kTexSize = 128;                   // texels a row, rows used
constexpr int kTexBlockBytes = 129 * kTexSize;  // 129 rows are stored
constexpr long kPaletteOffset = 54, kTexelOffset = 1125;

struct TextureTable {
  int32_t loaded[kTextureSets];              // 1 once the set is read
  uint8_t* ref[kTextureSets][kSetTextures];  // null: never filled
};

extern TextureTable tex;
extern uint8_t palette[256][4];  // blue, green, red, unused

// How many textures set `set` holds once loaded (0 if it is not).
int LoadedTextures(int set);

// The texture step of the scene loader: stores the set in world.texset and
// reads the set's `count` files unless an earlier scene has. A missing file
// ends the program.
void LoadTextureSet(int set, int count);

}  // namespace vorn
