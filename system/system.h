// Start-up, shutdown, and the timer and keyboard services of the show.
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "system/dpmi.h"

namespace vorn {

// The Pentium flag: 1 once the processor check has seen the identification
// flag toggle.
extern int32_t _i;
// The free-memory record of the last query; only its first field is read.
extern dpmi::MemInfo MemInfo;
// The handlers that held vectors 1Ch and 09h before the show's hooks.
extern pc::FarPtr prev_int_1c;
extern pc::FarPtr prev_int9;

// Written by the interrupt handlers, read by the main program.
extern uint16_t key;         // the latest keyboard byte; 255 until the first one
extern uint16_t key_flags;   // held Shift, Ctrl, Alt and arrow keys (below)
extern int32_t clock_ticks;  // calls of timer_rtn
// Written by the main program.
extern uint32_t frames;  // calls of incframe
extern int16_t fps;      // computed by ende

// Bits of key_flags.
constexpr uint16_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint16_t kArrowRight = 0x10, kArrowLeft = 0x20, kArrowDown = 0x40, kArrowUp = 0x80;

// Keyboard bytes as key holds them (scan code set 1).
constexpr uint16_t kScanEscape = 0x01;
constexpr uint16_t kScanBreak = 0x80;  // added to a make code on release

// Puts the globals above back to their values at program start, for a
// second run in one process (the tests).
void system_globals_reset();

// The start-up report and machine checks; returns only when every check
// passed, and everything the show needs is loaded.
void TARQinit();
// The single exit of the program.
[[noreturn]] void ende(uint8_t code);

// Handlers on the user tick vector 1Ch and the keyboard vector 09h.
void timer_rtn();
void int9();

void timer();        // timer channel 0 to 1193182 / 1193 = 1000.15 Hz
uint16_t aktkey();   // key, not consumed
uint16_t getkey();   // waits until key changes
uint16_t aktflag();  // key_flags
void incframe();     // one more frame shown

}  // namespace vorn
