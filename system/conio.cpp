// Placeholder console: plain standard output until the text-mode adapter
// model lands.
#include "system/conio.h"

#include <cstdarg>
#include <cstdio>

#include "pc/machine.h"
#include "system/dpmi.h"

namespace vorn::con {

void setvideomode(int) {}
void settextrows(int) {}
void settextcolor(int) {}
void setbkcolor(int) {}
void outtext(const char* text) { std::fputs(text, stdout); }

void printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void settextposition(int, int) {}
int videoconfig_adapter() { return pc::machine().config().svga ? kSuperVga : 3; }
void delay(unsigned ms) { pc::machine().wait_ms(ms); }
void waitkey() {}
void setcolor(int) {}
void rectangle(bool, int, int, int, int) {}

}  // namespace vorn::con

namespace vorn::dpmi {
uint8_t cursor_row() { return 0; }
void set_border_colour(uint8_t) {}
}  // namespace vorn::dpmi
