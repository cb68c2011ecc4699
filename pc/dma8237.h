// The 8237 DMA controller, channels 0 to 3.
#pragma once

namespace pc {

class Machine;

class Dma8237 {
 public:
  explicit Dma8237(Machine& machine);
  ~Dma8237();
};

}  // namespace pc
