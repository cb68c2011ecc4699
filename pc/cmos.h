// The CMOS registers at 0x70/0x71: equipment byte and extended memory size.
#pragma once

namespace pc {

class Machine;

class Cmos {
 public:
  explicit Cmos(Machine& machine);
  ~Cmos();
};

}  // namespace pc
