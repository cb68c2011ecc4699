#include "sound/soundmod_fm.h"

#include "sound/soundmod_setup.h"
#include "system/ports.h"

namespace vorn {

uint16_t ADLIB_FM_ADDRESS = 0x388;
uint16_t ADLIB_FM_DATA = 0x389;
uint16_t MIN_REGISTER = 1;
uint16_t MAX_REGISTER = 245;
uint8_t Inst[kBankBytes];

namespace {

// The chip needs a pause after each access; status reads make it.
constexpr int kAfterIndexReads = 6;
constexpr int kAfterDataReads = 35;

// Where the bytes of an instrument record go: operator registers at their
// base + the channel's operator offset, then the channel's own register.
constexpr uint8_t kOperatorRegisters[kInstrumentBytes - 1] = {0x20, 0x23, 0x40, 0x43, 0x60,
                                                              0x63, 0x80, 0x83, 0xE0, 0xE3};
constexpr uint8_t kFeedbackConnection = 0xC0;

constexpr uint8_t kWaveformSelect = 0x01, kAllowWaveforms = 0x20;
constexpr uint8_t kRhythm = 0xBD, kRhythmMode = 0x20;
constexpr uint8_t kFrequencyLow = 0xA0, kKeyBlock = 0xB0, kKeyOn = 0x20;
constexpr uint8_t kLevel = 0x40;

}  // namespace

void WriteFM(uint8_t reg, uint8_t value) {
  outp(ADLIB_FM_ADDRESS, reg);
  for (int i = 0; i < kAfterIndexReads; ++i) inp(ADLIB_FM_ADDRESS);
  outp(ADLIB_FM_DATA, value);
  for (int i = 0; i < kAfterDataReads; ++i) inp(ADLIB_FM_ADDRESS);
}

uint8_t ReadFM() { return inp(ADLIB_FM_ADDRESS); }

void FMReset() {
  if (sb) return;
  for (unsigned r = MIN_REGISTER; r <= MAX_REGISTER; ++r) WriteFM(static_cast<uint8_t>(r), 0);
  WriteFM(kWaveformSelect, kAllowWaveforms);
  WriteFM(kRhythm, kRhythmMode);
}

void FMSetVoice(uint8_t channel, int instrument) {
  if (sb) return;
  // An instrument past the bank would read past it: nothing is loaded.
  if (instrument < 0 || instrument >= kInstruments) return;
  uint8_t o = static_cast<uint8_t>(8 * (channel / 3) + channel % 3);
  const uint8_t* record = Inst + kInstrumentBytes * instrument;
  for (int i = 0; i < kInstrumentBytes - 1; ++i) WriteFM(static_cast<uint8_t>(kOperatorRegisters[i] + o), record[i]);
  WriteFM(static_cast<uint8_t>(kFeedbackConnection + channel), record[kInstrumentBytes - 1]);
}

void FMKeyOn(uint8_t channel, uint16_t fnumber, uint8_t block) {
  if (sb) return;
  WriteFM(static_cast<uint8_t>(kFrequencyLow + channel), static_cast<uint8_t>(fnumber & 0xFF));
  WriteFM(static_cast<uint8_t>(kKeyBlock + channel), static_cast<uint8_t>(kKeyOn | block * 4 | fnumber >> 8));
}

void FMKeyOff(uint8_t channel) {
  if (sb) return;
  WriteFM(static_cast<uint8_t>(kKeyBlock + channel), 0);
}

void FMVoiceVolume(uint8_t slot, uint8_t level) {
  if (sb) return;
  WriteFM(static_cast<uint8_t>(kLevel + slot), level);
}

}  // namespace vorn
