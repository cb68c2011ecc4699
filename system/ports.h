// Port input and output and the interrupt flag, as the show's code uses them.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace vorn {

inline uint8_t inp(uint16_t port) { return pc::machine().inp(port); }
inline void outp(uint16_t port, uint8_t value) { pc::machine().outp(port, value); }
inline void cli() { pc::machine().cli(); }
inline void sti() { pc::machine().sti(); }

}  // namespace vorn
