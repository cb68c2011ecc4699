#include "grafik/texture.h"

#include <cstdio>

#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/system.h"
#include "system/vga.h"

namespace vorn {

TextureTable tex;
uint8_t palette[256][4];

namespace {

constexpr size_t kPaletteBytes = sizeof palette;

[[noreturn]] void io_error(int which) {
  con::setvideomode(3);
  con::printf("%d: I/O Error. Install program again.\n", which);
  ende(1);
}

// Short files fill only what they hold; the rest keeps what it had.
void read_texels(dpmi::File* f, uint8_t* block) {
  dpmi::fseek(f, kTexelOffset, SEEK_SET);
  dpmi::fread(block, 1, kTexBlockBytes, f);
}

}  // namespace

int LoadedTextures(int set) {
  if (set < 0 || set >= kTextureSets || tex.loaded[set] != 1) return 0;
  int n = 0;
  while (n < kSetTextures && tex.ref[set][n]) ++n;
  return n;
}

void LoadTextureSet(int set, int count) {
  world.texset = set;
  if (tex.loaded[set] == 1) return;
  // Cleared blocks, so that a short file shows black rather than leftovers.
  for (int k = 0; k < count; ++k) tex.ref[set][k] = static_cast<uint8_t*>(reserve(1, kTexBlockBytes));
  tex.loaded[set] = 1;

  char name[32];
  std::snprintf(name, sizeof name, "data/tex%d1.raw", set);
  dpmi::File* f = dpmi::fopen(name, "rb");
  if (!f) io_error(2);
  dpmi::fseek(f, kPaletteOffset, SEEK_SET);
  dpmi::fread(palette, 1, kPaletteBytes, f);
  if (colourview()) setpalette(100);  // the colour table follows the palette
  read_texels(f, tex.ref[set][0]);
  dpmi::fclose(f);

  for (int n = 2; n <= count; ++n) {
    std::snprintf(name, sizeof name, "data/tex%d%d.raw", set, n);
    f = dpmi::fopen(name, "rb");
    if (!f) io_error(3);
    read_texels(f, tex.ref[set][n - 1]);
    dpmi::fclose(f);
  }
}

}  // namespace vorn
