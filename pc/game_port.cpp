#include "pc/game_port.h"

#include "pc/machine.h"

namespace pc {

GamePort::GamePort(Machine& machine) : joystick_(machine.config().joystick) {
  port_ = PortRange(machine.bus(), kPort, 1,
                    {[this](uint16_t) { return read(); },
                     [this](uint16_t, uint8_t) {
                       timing_ = true;
                       reads_ = 0;
                     }});
}

GamePort::~GamePort() = default;

uint8_t GamePort::read() {
  if (!joystick_) return 0xFF;
  uint8_t axes = 0x0C;  // stick B is not there: its bits never drop
  if (timing_ && ++reads_ < kCentreReads) axes |= 0x03;
  if (reads_ >= kCentreReads) timing_ = false;
  return static_cast<uint8_t>(0xF0 | axes);
}

}  // namespace pc
