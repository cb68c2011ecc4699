// The 8253/8254 programmable interval timer, channel 0, which drives
// interrupt line 0. Input clock 1193182 Hz.
//
//   port  write
//   0x40  channel 0 count, as the access mode says
//   0x43  control word: bits 7-6 channel, 5-4 access, 3-1 mode, 0 BCD
//
//   access  0 latch (nothing reads it back here), 1 low byte only,
//           2 high byte only, 3 low byte then high byte
//
// A count of 0 means 65536, the BIOS setting at power-on (18.2065 Hz). A new
// count takes effect when its last byte is written: the next tick is one full
// period later. Channels 1 and 2 are not used by anything here and ignored.
#pragma once

#include <cstdint>

#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

namespace pit {
constexpr uint16_t kCount0 = 0x40;
constexpr uint16_t kControl = 0x43;
constexpr uint16_t kPortCount = 4;

// Fields of the control word.
constexpr int kChannelShift = 6;  // bits 7-6
constexpr int kAccessShift = 4;   // bits 5-4
constexpr uint8_t kAccessMask = 3;
constexpr int kModeShift = 1;  // bits 3-1
constexpr uint8_t kModeMask = 7;

// Access modes.
constexpr uint8_t kLatch = 0, kLowByte = 1, kHighByte = 2, kLowThenHigh = 3;
constexpr uint8_t kSquareWave = 3;      // the mode of the BIOS setting
constexpr uint32_t kFullCount = 65536;  // what a count of 0 means
}  // namespace pit

class Pit : public Timed {
 public:
  Pit(PortBus& bus, Pic& pic, Scheduler& scheduler);
  ~Pit() override;

  uint32_t divisor() const { return divisor_; }  // 1..65536
  uint8_t mode() const { return mode_; }
  Ticks next_event() const override { return next_tick_; }
  void on_event(Ticks at) override;

 private:
  void control(uint8_t value);
  void count(uint8_t value);
  void load(uint32_t count);

  Pic& pic_;
  Scheduler& scheduler_;
  uint32_t divisor_ = pit::kFullCount;
  uint8_t mode_ = pit::kSquareWave;
  uint8_t access_ = pit::kLowThenHigh;
  bool low_written_ = false;
  uint8_t low_ = 0;
  Ticks next_tick_ = pit::kFullCount;
  PortRange ports_;
};

}  // namespace pc
