// The CMOS memory of the real-time clock chip: 128 bytes behind an index
// port. The show reads only the equipment byte and the extended memory size.
//
//   port  write                               read
//   0x70  bit 7: NMI off; bits 6-0: index     -
//   0x71  the indexed byte                    the indexed byte
//
//   index  meaning
//   0x14   equipment: bit 1 coprocessor, bit 0 floppy, bits 5-4 display
//   0x17   extended memory in KB, low byte
//   0x18   extended memory in KB, high byte
//   0x30   extended memory found by the power-on test, low byte (same figure)
//   0x31   the same, high byte
#pragma once

#include <array>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Machine;

class Cmos {
 public:
  static constexpr uint8_t kEquipment = 0x14;
  static constexpr uint8_t kExtendedLow = 0x17, kExtendedHigh = 0x18;
  static constexpr uint8_t kCoprocessor = 0x02;
  // Below 1 MB: 640 KB conventional memory and the 384 KB of adapters and ROM.
  static constexpr uint32_t kBelowExtendedKb = 640 + 384;
  // The largest total the two bytes can state.
  static constexpr uint32_t kMaxTotalKb = kBelowExtendedKb + 0xFFFF;

  explicit Cmos(Machine& machine);
  ~Cmos();

  uint8_t byte(uint8_t index) const { return ram_[index & 0x7F]; }

 private:
  std::array<uint8_t, 128> ram_{};
  uint8_t index_ = 0;
  PortRange ports_;
};

}  // namespace pc
