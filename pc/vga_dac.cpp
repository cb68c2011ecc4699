/*
 * Answers the three colour-table ports, with separate read and write positions that step through
 * red, green and blue of a colour and then on to the next, so reads and writes do not disturb each
 * other.
 */
#include "pc/vga_dac.h"

#include "pc/machine.h"

namespace pc {

using namespace dac;

namespace {

uint8_t& component(DacColour& c, int step) { return step == 0 ? c.r : step == 1 ? c.g : c.b; }

}  // namespace

// ports_ is declared last, so the table and both positions are initialised before the handlers are
// handed over.
VgaDac::VgaDac(Machine& machine)
    : ports_(machine.bus(), kReadIndex, 3,
             {[this](uint16_t p) { return read(p); }, [this](uint16_t p, uint8_t v) { write(p, v); }}) {}

VgaDac::~VgaDac() = default;

void VgaDac::write(uint16_t port, uint8_t value) {
  switch (port) {
    case kReadIndex:
      read_index_ = value;
      read_step_ = 0;
      state_ = kStateReading;
      break;
    case kWriteIndex:
      write_index_ = value;
      // Restarts at red even when the last colour was left half written; components already stored
      // stay.
      write_step_ = 0;
      state_ = kStateWriting;
      break;
    case kData:
      component(colours_[write_index_], write_step_) = value & kComponentMask;
      if (++write_step_ == 3) {
        write_step_ = 0;
        ++write_index_;  // uint8_t: wraps after 255 as the hardware does
      }
      break;
  }
}

uint8_t VgaDac::read(uint16_t port) {
  switch (port) {
    case kReadIndex: return state_;
    case kWriteIndex: return write_index_;
    case kData: {
      uint8_t v = component(colours_[read_index_], read_step_);
      if (++read_step_ == 3) {
        read_step_ = 0;
        ++read_index_;
      }
      return v;
    }
  }
  return 0xFF;
}

}  // namespace pc
