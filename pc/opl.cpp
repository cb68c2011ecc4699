/*
 * Turns port traffic into a register file: one port latches an index, the other stores into the
 * register it selects, and a store to the timer-control register also updates the status byte.
 */
#include "pc/opl.h"

#include "pc/machine.h"

namespace pc {

Opl::Opl(Machine& machine) {
  ports_ = PortRange(machine.bus(), opl::kAddress, 2,
                     {[this](uint16_t port) -> uint8_t { return port == opl::kAddress ? status_ : 0xFF; },
                      [this](uint16_t port, uint8_t v) {
                        if (port == opl::kAddress)
                          index_ = v;
                        else
                          write_register(v);
                      }});
}

Opl::~Opl() = default;

void Opl::write_register(uint8_t value) {
  regs_[index_] = value;
  if (index_ != opl::kTimerControl) return;
  if (value & opl::kResetFlags) {
    status_ = 0;
    return;
  }
  // Flags accumulate until a reset: value 0x21 starts timer 1 and takes status from 0 to 0xC0.
  if ((value & opl::kStartTimer1) && !(value & opl::kMaskTimer1)) status_ |= opl::kStatusTimer1;
  if ((value & opl::kStartTimer2) && !(value & opl::kMaskTimer2)) status_ |= opl::kStatusTimer2;
  if (status_ & (opl::kStatusTimer1 | opl::kStatusTimer2)) status_ |= opl::kStatusIrq;
}

}  // namespace pc
