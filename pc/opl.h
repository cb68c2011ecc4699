// The FM chip's registers at 0x388/0x389.
#pragma once

namespace pc {

class Machine;

class Opl {
 public:
  explicit Opl(Machine& machine);
  ~Opl();
};

}  // namespace pc
