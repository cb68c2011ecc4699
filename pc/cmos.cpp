#include "pc/cmos.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

Cmos::Cmos(Machine& machine) {
  const MachineConfig& config = machine.config();
  // A machine without a coprocessor is set up here as one without floppy
  // drives and with a VGA (display bits 00), so that its equipment byte is 0:
  // the show tests the whole byte.
  ram_[kEquipment] = config.fpu ? kCoprocessor : 0;
  uint32_t total = std::clamp(config.mem_kb, kBelowExtendedKb, kMaxTotalKb);
  uint16_t extended = static_cast<uint16_t>(total - kBelowExtendedKb);
  ram_[kExtendedLow] = ram_[0x30] = static_cast<uint8_t>(extended & 0xFF);
  ram_[kExtendedHigh] = ram_[0x31] = static_cast<uint8_t>(extended >> 8);
  ram_[0x0D] = 0x80;  // status register D: the battery is good

  ports_ = PortRange(machine.bus(), 0x70, 2,
                     {[this](uint16_t port) -> uint8_t { return port == 0x71 ? ram_[index_] : 0xFF; },
                      [this](uint16_t port, uint8_t v) {
                        if (port == 0x70)
                          index_ = v & 0x7F;
                        else
                          ram_[index_] = v;
                      }});
}

Cmos::~Cmos() = default;

}  // namespace pc
