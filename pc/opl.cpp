#include "pc/opl.h"

namespace pc {

Opl::Opl(Machine&) {}
Opl::~Opl() = default;

}  // namespace pc
