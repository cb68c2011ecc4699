#include "grafik/vscreen.h"

#include <cstring>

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

void showvs() {
  std::memset(puffer, 0, sizeof puffer);
  // A page byte holds eight page columns, which are four frame pixels each
  // doubled; the picture starts at column 40, byte 5.
  constexpr int kFirstByte = kPageLeft / 8;
  constexpr int kPixelsPerByte = 4;
  for (int y = 0; y < kShownRows; ++y) {
    const uint8_t* row = vs + kScreenWidth * y;
    uint8_t* out = puffer + 8192 * (y % 4) + 90 * (y / 4) + kFirstByte;
    for (int j = 0; j < kScreenWidth / kPixelsPerByte; ++j) {
      const uint8_t* p = row + kPixelsPerByte * j;
      out[j] = static_cast<uint8_t>((p[0] > kLastDarkColour ? 0xC0 : 0) | (p[1] > kLastDarkColour ? 0x30 : 0) |
                                    (p[2] > kLastDarkColour ? 0x0C : 0) | (p[3] > kLastDarkColour ? 0x03 : 0));
    }
  }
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
