#include "pc/pit.h"

namespace pc {

Pit::Pit(PortBus& bus, Pic& pic, Scheduler& scheduler) : pic_(pic), scheduler_(scheduler) {
  ports_ = PortRange(bus, pit::kCount0, pit::kPortCount, {nullptr, [this](uint16_t port, uint8_t v) {
                                                            if (port == pit::kControl)
                                                              control(v);
                                                            else if (port == pit::kCount0)
                                                              count(v);
                                                          }});
  scheduler_.add(this);
}

Pit::~Pit() { scheduler_.remove(this); }

void Pit::control(uint8_t value) {
  if ((value >> pit::kChannelShift) != 0) return;  // another channel
  const uint8_t access = (value >> pit::kAccessShift) & pit::kAccessMask;
  if (access == pit::kLatch) return;  // nothing reads it back
  access_ = access;
  mode_ = (value >> pit::kModeShift) & pit::kModeMask;
  // A control word drops a half-written count, so in low-then-high access the next byte is the low
  // one again.
  low_written_ = false;
}

void Pit::count(uint8_t value) {
  switch (access_) {
    case pit::kLowByte: load(value); return;
    case pit::kHighByte: load(static_cast<uint32_t>(value) << 8); return;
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
  divisor_ = count ? count : pit::kFullCount;
  next_tick_ = scheduler_.now() + divisor_;
  // The scheduler may still keep a later time from the old count; without this a shorter count
  // would tick late.
  scheduler_.retime(this);
}

void Pit::on_event(Ticks at) {
  pic_.raise(0);
  // No retime() is needed: the time only moves later, and the scheduler asks again before it runs
  // an event.
  next_tick_ = at + divisor_;
}

}  // namespace pc
