#include "grafik/vscreen.h"

#include <cstring>

namespace vorn {

uint8_t vs[kScreenRows * kScreenWidth];
uint8_t puffer[kPufferSize];
int32_t aspect;

void clearvs(int colour) { std::memset(vs, colour & 0xFF, 200 * kScreenWidth); }
void setaspect(int value) { aspect = value; }
void showvs() {}
void setpalette(int) {}

}  // namespace vorn
