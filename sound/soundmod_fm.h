// The FM synthesiser (AdLib-compatible, ports 0x388/0x389) and its voice
// bank. The show resets the chip and loads one instrument; no note is keyed.
#pragma once

#include <cstdint>

namespace vorn {

extern uint16_t ADLIB_FM_ADDRESS;  // register number; read: status
extern uint16_t ADLIB_FM_DATA;
extern uint16_t MIN_REGISTER;  // the range the reset clears
extern uint16_t MAX_REGISTER;

// The voice bank: the first 13046 bytes of the bank file, 1186 instrument
// records of 11 bytes in register order (see FMSetVoice).
constexpr int kInstrumentBytes = 11;
constexpr int kInstruments = 1186;
constexpr int kBankBytes = 13046;
extern uint8_t Inst[kBankBytes];

void WriteFM(uint8_t reg, uint8_t value);
uint8_t ReadFM();
// These do nothing while sound is disabled.
void FMReset();
void FMSetVoice(uint8_t channel, int instrument);  // channel 0..8
void FMKeyOn(uint8_t channel, uint16_t fnumber, uint8_t block);
void FMKeyOff(uint8_t channel);
void FMVoiceVolume(uint8_t slot, uint8_t level);

}  // namespace vorn
