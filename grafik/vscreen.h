// The virtual screen: every frame is composed here as 8-bit colour indices
// and then put on the monochrome page (and in the colour view on the VGA) by
// showvs.
#pragma once

#include <cstdint>

#include "grafik/screen.h"

namespace vorn {

constexpr int kScreenWidth = kScreenRight - kScreenLeft + 1;  // 320
constexpr int kScreenRows = kScreenBottom - kScreenTop + 1;   // 201: rows 0..199 shown, row 200 drawn into
constexpr int kPufferSize = 32000;

extern uint8_t vs[kScreenRows * kScreenWidth];
extern uint8_t puffer[kPufferSize];
extern int32_t aspect;  // focal distance: eye to projection (and near) plane

void clearvs(int colour);
void setaspect(int value);
// Reduces vs to one bit a pixel (colours 0..10 dark, 11..255 lit), doubles
// it across and writes it to page memory in one block; in the colour view
// it also copies rows 0..199 to the VGA's picture memory.
void showvs();
// showvs packs 64 pixels at a time where the processor has AVX-512, else 16
// with SSE2 (or one at a time); the narrow limit lets one machine check the
// two against each other. For the whole process; the default is widest.
enum class PageLanes { widest, narrow };
void UsePageLanes(PageLanes limit);
// Loads the VGA colour table from palette at level percent brightness.
void setpalette(int level);

}  // namespace vorn
