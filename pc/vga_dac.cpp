#include "pc/vga_dac.h"

namespace pc {

VgaDac::VgaDac(Machine&) {}
VgaDac::~VgaDac() = default;

}  // namespace pc
