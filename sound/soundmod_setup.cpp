#include "sound/soundmod_setup.h"

#include <cstring>

#include "sound/modplay_card.h"
#include "sound/soundmod_fm.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/ports.h"
#include "system/system.h"

namespace vorn {

uint8_t sb = kSoundOff;
uint16_t Port = 0;
uint8_t IRQ = 0;
uint8_t DRQ = 0;
int32_t Sbmaj = 0, Sbmin = 0;

void sound_globals_reset() {
  CardPort = 0;
  CardIrq = 0;
  CardDma = 0;
  PollMode = 0;
  Playing = 0;
  sb = kSoundOff;
  Port = 0;
  IRQ = 0;
  DRQ = 0;
}

namespace {

constexpr uint16_t kMixerIndex = 0x04, kMixerData = 0x05;
constexpr uint16_t kDspReadData = 0x0A, kDspWrite = 0x0C;
constexpr uint8_t kDspVersion = 0xE1, kResetAnswer = 0xAA;
constexpr int kShowInstrument = 169;

void set_mixer(uint8_t reg, uint8_t value) {
  outp(static_cast<uint16_t>(Port + kMixerIndex), reg);
  outp(static_cast<uint16_t>(Port + kMixerData), value);
}

// The command tail may choose DMA channel 3 with its second character (the
// first is the blank behind the program's name).
void choose_dma() {
  char tail[128];
  std::strncpy(tail, dpmi::command_line(), sizeof tail - 1);
  tail[sizeof tail - 1] = '\0';
  if (std::strlen(tail) >= 2 && tail[1] == '3') DRQ = 3;
}

const char* card_name(int32_t major) {
  if (major < 2) return "This device is SoundBlaster.\n";
  if (major == 2) return "This device is SoundBlaster 2.0.\n";
  if (major == 3) return "This device is SoundBlaster Pro.\n";
  return "This device is SoundBlaster 16 or 32 AWE.\n";
}

void read_version() {
  outp(static_cast<uint16_t>(Port + kDspWrite), kDspVersion);
  uint16_t data = static_cast<uint16_t>(Port + kDspReadData);
  uint8_t major;
  do major = inp(data);  // a reset's answer may still be waiting
  while (major == kResetAnswer);
  Sbmaj = major;
  Sbmin = inp(data);
}

}  // namespace

void vornsoundsetup() {
  sb = kSoundOn;
  con::printf("\nVorn_Sound_System: SoundBlasterCard...");
  if (MODDetectCard(Port, IRQ, DRQ) != 0) {
    con::printf("not found.\n");
    sb = kSoundOff;
    return;
  }
  con::printf("found.\n");
  choose_dma();
  con::printf("                   IRQ found at 0x0%lu this is similar to Interrupt 0x%02hx.\n",
              static_cast<unsigned long>(IRQ), static_cast<unsigned short>(IRQ + 8));
  con::printf("                   Assuming DMA as 0x0%lu.\n", static_cast<unsigned long>(DRQ));
  read_version();
  con::printf("                   DSPVersion is %lu.%lu. ", static_cast<unsigned long>(Sbmaj),
              static_cast<unsigned long>(Sbmin));
  con::printf("%s", card_name(Sbmaj));

  if (const char* blaster = dpmi::getenv("Blaster"))
    con::printf("                   EnvironmentValue Blaster=%s.\n", blaster);
  else
    con::printf("                   EnvironmentValue Blaster=none.");

  con::printf("                   Resetting all devices...");
  FMReset();
  con::printf("ready.\n");

  con::printf("                   Setting Volumes [AUDIO:OFF;MIDI:0x22;FM:0xff;MOD:0xa0].\n");
  set_mixer(0x00, 0x00);
  set_mixer(0x26, 0x00);
  set_mixer(0x04, 0xFF);
  set_mixer(0x26, 0x22);

  con::printf("                   Loading MIDI Data (Header:PAS) ");
  int bank = dpmi::open("data/Voices.bnk");
  if (bank < 0) {
    con::setvideomode(3);
    con::printf("Vorn_Sound_system: I/O Error. Install program again.\n");
    ende(2);
  }
  // A short bank leaves the rest as it was; the file stays open.
  dpmi::read(bank, Inst, kBankBytes);
  con::printf(".. ready.\n");
  FMSetVoice(0, kShowInstrument);
}

void soundreset() {
  if (sb) return;
  set_mixer(0x00, 0x96);
  set_mixer(0x26, 0x96);
}

}  // namespace vorn
