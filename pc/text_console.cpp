#include "pc/text_console.h"

namespace pc {

TextConsole::TextConsole(Machine&) {}
TextConsole::~TextConsole() = default;

}  // namespace pc
