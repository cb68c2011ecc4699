#include "pc/keyboard.h"

namespace pc {

Keyboard::Keyboard(Machine&) {}
Keyboard::~Keyboard() = default;

}  // namespace pc
