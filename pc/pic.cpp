/*
 * Latches interrupt requests in irr_ and hands them out one at a time as vectors. acknowledge()
 * moves a line's bit from irr_ to isr_, where it holds back that line and the lower-priority ones
 * until end_of_interrupt() clears it. Index 0 is the master, index 1 the slave.
 */
#include "pc/pic.h"

namespace pc {

Pic::Pic(PortBus& bus) {
  auto handler = [this](int chip) {
    return PortHandler{[this, chip](uint16_t port) -> uint8_t { return (port & 1) ? imr_[chip] : irr_[chip]; },
                       [this, chip](uint16_t port, uint8_t v) {
                         if (port & 1)
                           imr_[chip] = v;
                         else if (v == kEoi)
                           end_of_interrupt(chip);
                       }};
  };
  master_ = PortRange(bus, 0x20, 2, handler(0));
  slave_ = PortRange(bus, 0xA0, 2, handler(1));
}

void Pic::raise(int line) {
  if (line < 0 || line > 15) return;
  irr_[line >> 3] |= static_cast<uint8_t>(1u << (line & 7));
}

void Pic::end_of_interrupt(int chip) {
  // Non-specific: the highest-priority line in service is done.
  for (int i = 0; i < 8; ++i) {
    if (isr_[chip] & (1u << i)) {
      isr_[chip] &= static_cast<uint8_t>(~(1u << i));
      return;
    }
  }
}

// Scans from bit 0, the highest priority. The in-service test comes before the mask test, so a
// line in service still blocks when it is masked.
int Pic::pending(int chip, uint8_t requests) const {
  for (int i = 0; i < 8; ++i) {
    uint8_t bit = static_cast<uint8_t>(1u << i);
    if (isr_[chip] & bit) return -1;  // this and every lower line wait
    if ((requests & bit) && !(imr_[chip] & bit)) return i;
  }
  return -1;
}

std::optional<uint8_t> Pic::acknowledge() {
  if ((irr_[0] | irr_[1]) == 0) return std::nullopt;  // the common case at a delivery point
  // Master line 2 requests whenever the slave has a line it would deliver.
  int slave_line = pending(1, irr_[1]);
  uint8_t master_requests = static_cast<uint8_t>(irr_[0] & ~(1u << kCascadeLine));
  if (slave_line >= 0) master_requests |= 1u << kCascadeLine;
  int line = pending(0, master_requests);
  if (line < 0) return std::nullopt;
  if (line == kCascadeLine) {
    irr_[1] &= static_cast<uint8_t>(~(1u << slave_line));
    isr_[1] |= static_cast<uint8_t>(1u << slave_line);
    isr_[0] |= 1u << kCascadeLine;
    return static_cast<uint8_t>(kSlaveBase + slave_line);
  }
  irr_[0] &= static_cast<uint8_t>(~(1u << line));
  isr_[0] |= static_cast<uint8_t>(1u << line);
  return static_cast<uint8_t>(kMasterBase + line);
}

}  // namespace pc
