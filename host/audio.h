// The host's audio device: the card's output heard for real. The device's
// callback pulls the card's bytes on the audio thread (the card's device
// pacing), so the card plays at the device's clock and the ring is read
// when the bytes are needed; a refill that comes late plays stale ring
// data, as on the original machine. The callback never waits on the
// program.
//
// While the machine's clock is paused the callback takes nothing from the
// card and holds the last level, so the card stops and goes on with the
// machine's time.
//
// Only in real time: in virtual time the card keeps its own timed pacing
// (a capture takes its bytes), and nothing is heard.
#pragma once

#include <cstdint>
#include <memory>

#include "host/session.h"
#include "pc/machine.h"

namespace pc {
class SoundBlaster;
}

namespace host {

class AudioDevice : public Service {
 public:
  // A small buffer: the program's half-ring rhythm follows the count that
  // the callback advances, so the callback must come often (11.5 ms).
  static constexpr int kBufferBytes = 256;

  // Null without a card, in virtual time, or when no device opens (said in
  // one line on standard error; the card then plays silently at its rate).
  static std::unique_ptr<AudioDevice> open(pc::Machine& machine, const char* program = "vorn");
  ~AudioDevice() override;

  void finish(pc::Machine& machine, int status) override;

 private:
  AudioDevice(const pc::Clock& clock, pc::SoundBlaster& card) : clock_(clock), card_(card) {}
  void close();
  static void callback(void* self, uint8_t* stream, int length);

  const pc::Clock& clock_;
  pc::SoundBlaster& card_;
  uint8_t level_ = 0x80;  // the last byte played, held while the machine is paused
  uint32_t device_ = 0;
};

}  // namespace host
