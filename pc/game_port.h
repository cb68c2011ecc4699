// The game port at 0x201.
//
//   bit  7-4                      3-0
//   read buttons (0 = pressed)    axis one-shots: 1 while timing, then 0
//   write any value fires the four one-shots
//
// Without a joystick nothing discharges the one-shots, so the axis bits never
// drop. With one, the axes of stick A (bits 0 and 1) stand in the centre and
// drop after a fixed number of reads: the program times them by counting
// reads, and a read of an ISA port takes about a microsecond, so the count
// stands for the time without the machine's clock having to move.
#pragma once

#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Machine;

class GamePort {
 public:
  static constexpr uint16_t kPort = 0x201;
  // Reads until a centred axis drops (about 1.1 ms at one read a microsecond).
  static constexpr uint32_t kCentreReads = 1100;

  explicit GamePort(Machine& machine);
  ~GamePort();

 private:
  uint8_t read();

  bool joystick_;
  bool timing_ = false;
  uint32_t reads_ = 0;
  PortRange port_;
};

}  // namespace pc
