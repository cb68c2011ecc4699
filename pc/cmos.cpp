#include "pc/cmos.h"

namespace pc {

Cmos::Cmos(Machine&) {}
Cmos::~Cmos() = default;

}  // namespace pc
