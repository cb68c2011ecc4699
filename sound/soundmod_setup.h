// The sound set-up at start-up: find the card, report it, set its mixer,
// reset the FM chip and load the voice bank; and the mixer reset at exit.
#pragma once

#include <cstdint>

namespace vorn {

// kSoundOn: a card was found; kSoundOff: sound is off. It starts off so that
// every sound call is harmless before the set-up has run.
constexpr uint8_t kSoundOn = 0, kSoundOff = 1;
extern uint8_t sb;
extern uint16_t Port;
extern uint8_t IRQ;
extern uint8_t DRQ;
extern int32_t Sbmaj, Sbmin;  // DSP version, only reported

void vornsoundsetup();
void soundreset();

// Puts the card set-up's and the card output's globals back to their values
// at program start, for a second run in one process (the tests).
void sound_globals_reset();

}  // namespace vorn
