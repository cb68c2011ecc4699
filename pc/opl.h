// The FM synthesiser (an AdLib-compatible YM3812) as a register file: the
// show loads an instrument and never keys a note, so no sound is made.
//
//   port   write                    read
//   0x388  register index           status: bit 7 interrupt, bit 6 timer 1, bit 5 timer 2
//   0x389  value of that register   -
//
//   register  0x02 timer 1 count   0x03 timer 2 count
//             0x04 timer control: bit 0 start timer 1, bit 1 start timer 2,
//                  bit 6 / bit 5 mask timer 1 / 2, bit 7 reset the flags
//
// A started timer counts as run out at once (a detection routine's wait is
// always long enough), so its flag and the interrupt bit are set unless it
// is masked.
#pragma once

#include <array>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Machine;

namespace opl {
constexpr uint16_t kAddress = 0x388;
constexpr uint16_t kData = 0x389;
constexpr uint8_t kTimerControl = 0x04;
constexpr uint8_t kStartTimer1 = 0x01, kStartTimer2 = 0x02;
constexpr uint8_t kMaskTimer2 = 0x20, kMaskTimer1 = 0x40, kResetFlags = 0x80;
constexpr uint8_t kStatusIrq = 0x80, kStatusTimer1 = 0x40, kStatusTimer2 = 0x20;
}  // namespace opl

class Opl {
 public:
  explicit Opl(Machine& machine);
  ~Opl();

  uint8_t reg(uint8_t index) const { return regs_[index]; }
  uint8_t status() const { return status_; }

 private:
  void write_register(uint8_t value);

  std::array<uint8_t, 256> regs_{};
  uint8_t index_ = 0;
  uint8_t status_ = 0;
  PortRange ports_;
};

}  // namespace pc
