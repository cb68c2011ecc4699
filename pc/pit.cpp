#include "pc/pit.h"

namespace pc {

Pit::Pit(PortBus& bus, Pic& pic, Scheduler& scheduler) : pic_(pic), scheduler_(scheduler) {
  ports_ = PortRange(bus, 0x40, 4,
                     {nullptr, [this](uint16_t port, uint8_t v) {
                        if (port == 0x43)
                          control(v);
                        else if (port == 0x40)
                          count(v);
                      }});
  scheduler_.add(this);
}

Pit::~Pit() { scheduler_.remove(this); }

void Pit::control(uint8_t value) {
  if ((value >> 6) != 0) return;          // another channel
  if (((value >> 4) & 3) == 0) return;    // counter latch: nothing reads it back
  mode_ = (value >> 1) & 7;
  low_written_ = false;
}

void Pit::count(uint8_t value) {
  if (!low_written_) {
    low_ = value;
    low_written_ = true;
    return;
  }
  low_written_ = false;
  uint32_t d = static_cast<uint32_t>(low_ | value << 8);
  divisor_ = d ? d : 65536;
  next_tick_ = scheduler_.now() + divisor_;
}

void Pit::on_event(Ticks at) {
  pic_.raise(0);
  next_tick_ = at + divisor_;
}

}  // namespace pc
