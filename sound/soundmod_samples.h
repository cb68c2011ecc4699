// Loose samples: 8-bit mono WAV files played once on a voice the music does
// not use, and the interactive sample test. The show itself never calls them.
#pragma once

#include <cstdint>

namespace vorn {

// One heap block: this head, then the sample bytes (signed 8-bit).
struct SampleRecord {
  uint16_t period;  // looked up in PitchTable
  uint16_t volume;  // 0..64
  uint32_t length;  // bytes
  int8_t* data;     // directly behind the head
};

// Null when the file is missing or short, its rate gives no period the pitch
// table holds, memory runs out, or sound is disabled.
SampleRecord* MODLoadSample(const char* fileName);
void MODFreeSample(SampleRecord* record);
void TestSample(const char* fileName);

}  // namespace vorn
