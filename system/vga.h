// The VGA as the show reaches it in the colour view: whether the machine
// shows its frames in colour, and the 256-colour picture memory. The colour
// table is loaded through the DAC ports (setpalette).
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "pc/vga.h"

namespace vorn {

// The machine's display shows the frames in colour as well.
inline bool colourview() { return pc::machine().config().view == pc::View::colour; }

// The picture memory, 64000 bytes at 0xA0000 of the current machine.
struct VgaMem {
  operator uint8_t*() const { return pc::machine().real(pc::vga::kFrame); }
};
inline constexpr VgaMem vgamem{};

}  // namespace vorn
