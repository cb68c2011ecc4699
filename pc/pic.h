// The two 8259A interrupt controllers, master at 0x20/0x21 and slave at
// 0xA0/0xA1, the slave cascaded through master line 2.
//
//   port  write                      read
//   0x20  0x20 = end of interrupt    -
//   0x21  interrupt mask (1 = off)   interrupt mask
//   0xA0  0x20 = end of interrupt    -
//   0xA1  interrupt mask (1 = off)   interrupt mask
//
// Lines are edge-triggered requests: raise() latches a request; the machine
// takes the highest-priority one that is unmasked and not blocked by a line in
// service, marks it in service and runs its vector. Only an end of interrupt
// clears the in-service bit, so a handler that forgets it blocks its line and
// every lower one. The initialisation words are not modelled: the BIOS bases
// 08h and 70h are fixed, as the show never changes them.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/port_bus.h"

namespace pc {

class Pic {
 public:
  static constexpr uint8_t kMasterBase = 0x08;
  static constexpr uint8_t kSlaveBase = 0x70;
  static constexpr uint8_t kEoi = 0x20;
  static constexpr int kCascadeLine = 2;

  explicit Pic(PortBus& bus);

  void raise(int line);  // 0..15

  // The line to deliver next, if any; marks it in service (and line 2 of the
  // master for a slave line). Returns its vector.
  std::optional<uint8_t> acknowledge();

  uint16_t mask() const { return static_cast<uint16_t>(imr_[0] | imr_[1] << 8); }
  uint16_t requests() const { return static_cast<uint16_t>(irr_[0] | irr_[1] << 8); }
  uint16_t in_service() const { return static_cast<uint16_t>(isr_[0] | isr_[1] << 8); }

 private:
  void end_of_interrupt(int chip);
  // Highest-priority request of one chip that may be delivered, or -1.
  int pending(int chip, uint8_t requests) const;

  uint8_t irr_[2] = {0, 0};
  uint8_t isr_[2] = {0, 0};
  // At power-on the BIOS leaves the timer, keyboard and cascade lines open.
  uint8_t imr_[2] = {0xF8, 0xFF};
  PortRange master_, slave_;
};

}  // namespace pc
