#include "grafik/hrc.h"

#include "system/ports.h"

namespace vorn {

namespace {

constexpr uint16_t kCrtIndex = 0x3B4, kCrtData = 0x3B5, kModeControl = 0x3B8, kConfig = 0x3BF;

// 6845 registers 0..15. Graphics: 45 character clocks of 16 pixels a row,
// 87 character rows of 4 scan lines, start address 0.
constexpr uint8_t kGraphicsCrt[16] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57,
                                      0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Text: 80 x 25 of 14 scan lines, cursor on lines 11 to 12.
constexpr uint8_t kTextCrt[16] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19,
                                  0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};

void load_crt(const uint8_t (&table)[16]) {
  for (int r = 0; r < 16; ++r) {
    outp(kCrtIndex, static_cast<uint8_t>(r));
    outp(kCrtData, table[r]);
  }
}

}  // namespace

void inithrc() {
  outp(kConfig, 1);       // graphics allowed, second page not
  outp(kModeControl, 2);  // graphics, display off while reprogramming
  load_crt(kGraphicsCrt);
  outp(kModeControl, 0x0A);  // graphics, display on, first page
}

void closehrc() {
  outp(kModeControl, 0x20);  // text, blinking, display off
  load_crt(kTextCrt);
  outp(kModeControl, 0x28);  // text, display on, blinking
}

void hrcputpixel(uint16_t x, uint16_t y) {
  hercmem[8192 * (y % 4) + 90 * (y / 4) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

}  // namespace vorn
