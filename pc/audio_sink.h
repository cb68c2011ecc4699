// Where the sound card's output goes as it is played: the audio device, a
// capture's sound track. Unsigned 8-bit mono, at the card's rate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // `count` bytes, the first of them played at machine time `at`.
  virtual void play(const uint8_t* bytes, size_t count, int rate_hz, Ticks at) = 0;
};

}  // namespace pc
