// The keyboard interface: 0x60 data, 0x61 acknowledge, one scan-code byte per interrupt on line 1.
#pragma once

namespace pc {

class Machine;

class Keyboard {
 public:
  explicit Keyboard(Machine& machine);
  ~Keyboard();
};

}  // namespace pc
