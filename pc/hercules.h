// The monochrome graphics adapter: CRT controller, mode and configuration ports, page memory at 0xB0000.
#pragma once

namespace pc {

class Machine;

class Hercules {
 public:
  explicit Hercules(Machine& machine);
  ~Hercules();
};

}  // namespace pc
