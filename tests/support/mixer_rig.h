// The mixer's buffers and tables, handed to the player as the card set-up
// hands them over in low memory, with the card's play position as a value
// the caller sets: for the player's tests, benchmarks and fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/modplay_mixer.h"

namespace test_support {

class MixerRig {
 public:
  // Sets the rate and voice count, then initialises the mixer and builds
  // its tables.
  MixerRig(uint16_t rate, uint16_t voices);
  ~MixerRig();
  MixerRig(const MixerRig&) = delete;
  MixerRig& operator=(const MixerRig&) = delete;

  // Where the card plays in the ring, as the mixer reads it.
  static void set_position(uint16_t p) { position_ = p; }
  // From now on the card is always in the half not filled last, so that
  // every poll refills.
  static void follow_refills();

  // One refill of the half that is due, with the card in the other half:
  // the bytes of that half. Throws std::logic_error when the poll did not
  // refill.
  std::vector<uint8_t> refill();
  const uint8_t* ring() const { return dma_; }
  int32_t* mix() { return mix_; }

 private:
  static inline uint16_t position_ = 1;
  alignas(256) int8_t volume_[vorn::kVolumeTableBytes];
  int32_t mix_[vorn::kHalfBytes];
  uint8_t clip_[vorn::kClipTableBytes];
  alignas(16) uint8_t dma_[vorn::kDmaBufferBytes];  // as a ring in memory starts on a paragraph
};

}  // namespace test_support
