#include "pc/vga.h"

#include <array>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga_dac.h"

namespace pc {

using namespace vga;

namespace {

// Every pixel through the colour table, which `colour(i)` gives as six-bit
// r, g, b: the table as the monitor shows it once per picture, not per pixel.
template <class Colour>
void to_rgb(const uint8_t* indices, Colour colour, uint8_t* out) {
  std::array<std::array<uint8_t, 3>, 256> shown_colour;
  for (int i = 0; i < 256; ++i) {
    const DacColour c = colour(i);
    shown_colour[i] = {shown(c.r), shown(c.g), shown(c.b)};
  }
  for (int i = 0; i < kFrameBytes; ++i, out += 3) {
    const auto& c = shown_colour[indices[i]];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
  }
}

}  // namespace

void Vga::picture(std::span<uint8_t, kRgbBytes> rgb) const {
  const auto& colours = machine_.dac().colours();
  to_rgb(
      machine_.memory().real(kFrame), [&](int i) { return colours[i]; }, rgb.data());
}

void Vga::indexed(std::span<uint8_t, kIndexedBytes> out) const {
  std::memcpy(out.data(), machine_.memory().real(kFrame), kFrameBytes);
  uint8_t* table = out.data() + kFrameBytes;
  for (const DacColour& c : machine_.dac().colours()) {
    *table++ = c.r;
    *table++ = c.g;
    *table++ = c.b;
  }
}

void Vga::picture_of(std::span<const uint8_t, kIndexedBytes> indexed, std::span<uint8_t, kRgbBytes> rgb) {
  const uint8_t* table = indexed.data() + kFrameBytes;
  to_rgb(
      indexed.data(),
      [&](int i) {
        return DacColour{table[3 * i], table[3 * i + 1], table[3 * i + 2]};
      },
      rgb.data());
}

}  // namespace pc
