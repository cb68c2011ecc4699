// Tracker modules: the 31-sample Amiga layout with 4, 6 or 8 channels, read
// into one record whose patterns are already in the sequencer's cell form and
// whose samples carry ready-made end and loop pointers. pmod and modend frame
// each section's music.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kPatternSlots = 128;  // also the length of the order table
constexpr int kSampleSlots = 32;    // entry 0 unused, samples 1..31
constexpr int kRowsPerPattern = 64;
constexpr int kNoteCount = 84;  // seven octaves of twelve notes

// Periods of notes 1..84, descending; every cell period is reduced to one.
inline constexpr uint16_t PeriodTable[kNoteCount] = {
    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812, 1712, 1616, 1524, 1440, 1356,
    1280, 1208, 1140, 1076, 1016, 960,  906,  856,  808,  762,  720,  678,  640,  604,  570,  538,  508,
    480,  453,  428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,  214,  202,  190,
    180,  170,  160,  151,  143,  135,  127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,
    67,   63,   60,   56,   53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,   28,
};

// One converted pattern cell, four bytes in this order.
struct Cell {
  uint8_t note;    // 0 = none, else 1 + position in PeriodTable
  uint8_t sample;  // 0 = none, 1..31
  uint8_t param;
  uint8_t command;  // 0..15
};
static_assert(sizeof(Cell) == 4);

struct ModuleRecord {
  uint16_t channels;    // 4, 6 or 8
  uint16_t songLength;  // order positions played, 1..128
  uint8_t orders[kPatternSlots];
  Cell* patterns[kPatternSlots];       // 64 rows x channels cells; unused slots null
  int8_t* sampleStart[kSampleSlots];   // null for sample 0 and empty samples
  int8_t* sampleEnd[kSampleSlots];     // playback stops or wraps here
  int8_t* sampleLoop[kSampleSlots];    // resumes here; == sampleEnd without loop
  uint8_t sampleVolume[kSampleSlots];  // 0..64
};

// Reads a module from an open file handle (positioned at its start) and
// closes the handle, whatever the outcome. Null for a short, unknown or
// out-of-range file, or when memory runs out; nothing is left allocated then.
ModuleRecord* MODLoadModule(int file);
void MODFreeModule(ModuleRecord* record);  // null does nothing

// The show's music calls: load and start a piece, stop and free it.
int pmod(int file);  // 1 when a module was loaded and handed to the player
void modend();

extern ModuleRecord* Song;  // the piece pmod loaded
extern int32_t play;        // 1 from pmod until modend

}  // namespace vorn
