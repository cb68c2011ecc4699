// The VGA colour table at 0x3C8/0x3C9.
#pragma once

namespace pc {

class Machine;

class VgaDac {
 public:
  explicit VgaDac(Machine& machine);
  ~VgaDac();
};

}  // namespace pc
