// The BIOS's own interrupt handlers, installed at power-on:
//   08h  timer line 0: raises the user tick vector 1Ch, then end of interrupt
//   09h  keyboard line 1: takes the byte, acknowledges, end of interrupt
//   1Ch  user tick: returns at once (programs hook it)
//   other hardware lines: end of interrupt only
#pragma once

namespace pc {

class Machine;

void install_bios_vectors(Machine& machine);

}  // namespace pc
