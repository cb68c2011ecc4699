// The monochrome graphics adapter as the show drives it: graphics mode on
// and off, and single pixels of its page.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace vorn {

// The adapter's page memory, 32768 bytes at 0xB0000 of the current machine
// (it acts as the original's fixed pointer, and follows the machine a test
// makes).
struct HercMem {
  operator uint8_t*() const { return pc::machine().real(0xB0000); }
};
inline constexpr HercMem hercmem{};

void inithrc();
void closehrc();
void hrcputpixel(uint16_t x, uint16_t y);

}  // namespace vorn
