// The VGA colour table (DAC): 256 colours of three 6-bit components.
//
//   port   access  register
//   0x3C7  write   read index: the next 0x3C9 reads start at this colour
//          read    DAC state: 0 after a write index, 3 after a read index
//   0x3C8  write   write index: the next 0x3C9 writes start at this colour
//          read    the write index
//   0x3C9  r/w     data: red, green, blue of the indexed colour, then the
//                  index moves on to the next colour (wrapping after 255)
//
// Only the low six bits of a written component are kept.
//
//   colour table   index  red  green  blue     (0..63 each)
//                  0      r0   g0     b0
//                  1      r1   g1     b1       writes: 0x3C8 <- i, then
//                  ...                         0x3C9 <- r, g, b of i,
//                  255    r255 g255   b255     r, g, b of i + 1, ...
#pragma once

#include <array>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Machine;

namespace dac {
constexpr uint16_t kReadIndex = 0x3C7;
constexpr uint16_t kWriteIndex = 0x3C8;
constexpr uint16_t kData = 0x3C9;
constexpr uint8_t kComponentMask = 0x3F;
constexpr uint8_t kStateWriting = 0x00;
constexpr uint8_t kStateReading = 0x03;
}  // namespace dac

struct DacColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const DacColour&) const = default;
};

class VgaDac {
 public:
  explicit VgaDac(Machine& machine);
  ~VgaDac();

  const std::array<DacColour, 256>& colours() const { return colours_; }

 private:
  void write(uint16_t port, uint8_t value);
  uint8_t read(uint16_t port);

  std::array<DacColour, 256> colours_{};
  uint8_t write_index_ = 0, read_index_ = 0;
  int write_step_ = 0, read_step_ = 0;  // component 0..2 within the colour
  uint8_t state_ = dac::kStateWriting;
  PortRange ports_;
};

}  // namespace pc
