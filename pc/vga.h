// The VGA's 256-colour picture (mode 13h): 320 x 200 pixels of one byte, the
// colour index, in the machine's real memory at 0xA0000, shown through the
// colour table of the DAC (pc/vga_dac.h).
//
//   0xA0000 + 320*y + x   colour index of pixel (x, y), rows top to bottom
//   0xA0000 + 64000       end of the picture
//
//   index -> DAC entry (r, g, b), six bits each -> eight bits on the screen:
//   v (0..63) shows as (v << 2) | (v >> 4), so 0 is black and 63 is 255.
//
// The colour view shows this picture; the monochrome adapter's page at
// 0xB0000 is a separate memory, so both can hold a frame at once. The mode
// registers are not modelled: the console keeps its own text adapter model
// (pc/text_console.h), and the host shows this picture in the colour view
// only.
#pragma once

#include <cstdint>
#include <span>

namespace pc {

class Machine;

namespace vga {
constexpr uint32_t kFrame = 0xA0000;
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kFrameBytes = kWidth * kHeight;
constexpr int kRgbBytes = kFrameBytes * 3;

// The picture as the VGA holds it, a third the size of its rgb: the colour
// index of every pixel, then the DAC's 256 colours, six-bit r, g, b each.
constexpr int kIndexedBytes = kFrameBytes + 256 * 3;

// A 6-bit DAC value as the 8-bit intensity the monitor shows.
constexpr uint8_t shown(uint8_t six_bits) { return static_cast<uint8_t>((six_bits << 2) | (six_bits >> 4)); }
}  // namespace vga

class Vga {
 public:
  explicit Vga(Machine& machine) : machine_(machine) {}

  // The displayed picture: every pixel of the memory through the DAC, as
  // rows of r, g, b bytes, top to bottom.
  void picture(std::span<uint8_t, vga::kRgbBytes> rgb) const;
  // The same picture as it is held (vga::kIndexedBytes), for keeping many.
  void indexed(std::span<uint8_t, vga::kIndexedBytes> out) const;
  // The displayed picture of an indexed one.
  static void picture_of(std::span<const uint8_t, vga::kIndexedBytes> indexed, std::span<uint8_t, vga::kRgbBytes> rgb);

 private:
  Machine& machine_;
};

}  // namespace pc
