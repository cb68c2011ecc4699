#include "grafik/texts.h"

#include <cstdio>
#include <cstring>

#include "grafik/vscreen.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/system.h"

namespace vorn {

uint8_t texts[kTextSlots][kTextSlotRows * kTextWidth];

void LoadTexts(int n) {
  for (int m = 1; m <= n; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "data/text%d.raw", m);
    dpmi::File* f = dpmi::fopen(name, "rb");
    if (!f) {
      con::setvideomode(3);
      con::printf("0: I/O Error. Install program again.\n");
      ende(1);
    }
    dpmi::fseek(f, kTextOffset, SEEK_SET);
    // A short file stores what it has; the rest of the slot stays as it was.
    dpmi::fread(texts[m - 1], 1, kTextRows * kTextWidth, f);
    dpmi::fclose(f);
  }
}

void PaintTexts(int x, int y, int k) {
  for (int r = 0; r < kTextRows; ++r)
    std::memcpy(&vs[(y + r) * kScreenWidth + x], &texts[k][r * kTextWidth], kTextWidth);
}

}  // namespace vorn
