#include "sound/soundmod_samples.h"

#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_setup.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/system.h"

namespace vorn {

namespace {

// The canonical WAV header; only the rate and the data length are read, the
// rest is taken to say 8-bit unsigned mono PCM right behind the header.
constexpr unsigned kWavHeader = 44, kRateAt = 24, kLengthAt = 40;
constexpr int kTestVoice = 7;

uint32_t le32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }

}  // namespace

SampleRecord* MODLoadSample(const char* fileName) {
  // With sound off nothing is loaded, as nothing would be freed.
  if (sb == kSoundOff) return nullptr;
  int file = dpmi::open(fileName);
  if (file < 0) return nullptr;
  uint8_t header[kWavHeader];
  if (dpmi::read(file, header, kWavHeader) != static_cast<int>(kWavHeader)) {
    dpmi::close(file);
    return nullptr;
  }
  uint32_t rate = le32(header + kRateAt), length = le32(header + kLengthAt);
  // The pitch table holds periods 0..3424: rates below 1046 Hz, and a rate
  // of 0, have no step to play at.
  if (rate == 0 || kPeriodClock / rate > kHighestPeriod) {
    dpmi::close(file);
    return nullptr;
  }
  auto* record = static_cast<SampleRecord*>(dpmi::malloc(sizeof(SampleRecord) + size_t{length}));
  if (!record) {
    dpmi::close(file);
    return nullptr;
  }
  record->period = static_cast<uint16_t>(kPeriodClock / rate);
  record->volume = kMaxChannelVolume;
  record->length = length;
  record->data = reinterpret_cast<int8_t*>(record + 1);
  if (length > 0x7FFFFFFFu || dpmi::read(file, record->data, length) != static_cast<int>(length)) {
    dpmi::free(record);
    dpmi::close(file);
    return nullptr;
  }
  dpmi::close(file);
  // Unsigned to signed: invert the top bit.
  for (uint32_t i = 0; i < length; ++i) record->data[i] = static_cast<int8_t>(record->data[i] ^ 0x80);
  return record;
}

void MODFreeSample(SampleRecord* record) {
  if (sb == kSoundOff || !record) return;
  dpmi::free(record);
}

void TestSample(const char* fileName) {
  con::setvideomode(3);
  if (sb == kSoundOff) return;
  SampleRecord* record = MODLoadSample(fileName);
  if (!record) return;
  con::printf("Press any key to test the WAV file and ESC to exit.\n");
  for (;;) {
    if (con::waitkey() == kScanEscape) break;
    con::printf("%lu \n", static_cast<unsigned long>(record->length));
    MODPlaySample(kTestVoice, record);
  }
  MODFreeSample(record);
}

}  // namespace vorn
