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
  uint8_t access = (value >> 4) & 3;
  if (access == 0) return;  // counter latch: nothing reads it back
  access_ = access;
  mode_ = (value >> 1) & 7;
  low_written_ = false;
}

void Pit::count(uint8_t value) {
  switch (access_) {
    case 1: load(value); return;
    case 2: load(static_cast<uint32_t>(value) << 8); return;
    default:
      if (!low_written_) {
        low_ = value;
        low_written_ = true;
        return;
      }
      low_written_ = false;
      load(static_cast<uint32_t>(low_ | value << 8));
  }
}

void Pit::load(uint32_t count) {
  divisor_ = count ? count : 65536;
  next_tick_ = scheduler_.now() + divisor_;
}

void Pit::on_event(Ticks at) {
  pic_.raise(0);
  next_tick_ = at + divisor_;
}

}  // namespace pc
