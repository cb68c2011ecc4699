#include "pc/vga.h"

#include <array>

#include "pc/machine.h"
#include "pc/vga_dac.h"

namespace pc {

using namespace vga;

void Vga::picture(std::span<uint8_t, kRgbBytes> rgb) const {
  // The colour table as the monitor shows it, once per picture, not per pixel.
  std::array<std::array<uint8_t, 3>, 256> shown_colour;
  const auto& colours = machine_.dac().colours();
  for (int i = 0; i < 256; ++i) shown_colour[i] = {shown(colours[i].r), shown(colours[i].g), shown(colours[i].b)};
  const uint8_t* memory = machine_.memory().real(kFrame);
  uint8_t* out = rgb.data();
  for (int i = 0; i < kFrameBytes; ++i, out += 3) {
    const auto& c = shown_colour[memory[i]];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
  }
}

}  // namespace pc
