#include "pc/dma8237.h"

namespace pc {

Dma8237::Dma8237(Machine&) {}
Dma8237::~Dma8237() = default;

}  // namespace pc
