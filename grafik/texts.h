// Text pictures: the captions and text screens of the show, 128 x 64 colour
// indices each, loaded once at start-up and copied into the virtual screen.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kTextWidth = 128;
constexpr int kTextRows = 64;      // rows of a picture
constexpr int kTextSlotRows = 65;  // a slot keeps one row more, never read
constexpr int kTextSlots = 130;
constexpr long kTextOffset = 997;  // where a file's picture begins

// Slot k holds the picture of file "data/text<k+1>.raw".
extern uint8_t texts[kTextSlots][kTextSlotRows * kTextWidth];

// Loads files 1 to n (n at most 130) into slots 0 to n - 1. A file that does
// not open ends the program with status 1; a short file fills what it has.
void LoadTexts(int n);
// Copies picture k, every byte (colour 0 is not transparent), into vs with
// its top-left pixel at column x, row y; 0 <= x <= 192, 0 <= y <= 137.
void PaintTexts(int x, int y, int k);

}  // namespace vorn
