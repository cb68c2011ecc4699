#include "pc/hercules.h"

namespace pc {

Hercules::Hercules(Machine&) {}
Hercules::~Hercules() = default;

}  // namespace pc
