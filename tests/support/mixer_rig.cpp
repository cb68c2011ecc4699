#include "support/mixer_rig.h"

#include <stdexcept>

namespace test_support {

MixerRig::MixerRig(uint16_t rate, uint16_t voices) {
  vorn::MixBuffer = mix_;
  vorn::ClipTable = clip_;
  vorn::DmaBuffer = dma_;
  vorn::VolumeTable = volume_;
  vorn::RingPosition = [] { return position_; };
  vorn::MixRate = rate;
  vorn::MixVoices = voices;
  vorn::InitMixer();
  vorn::BuildMixTables();
}

MixerRig::~MixerRig() { vorn::RingPosition = nullptr; }

void MixerRig::follow_refills() {
  vorn::RingPosition = [] { return static_cast<uint16_t>(vorn::NextHalf == 0 ? 700 : 100); };
}

std::vector<uint8_t> MixerRig::refill() {
  int half = vorn::NextHalf;
  set_position(half == 0 ? 700 : 100);
  if (vorn::PollOutput() != vorn::PollResult::refilled) throw std::logic_error("the poll did not refill");
  return std::vector<uint8_t>(dma_ + half, dma_ + half + vorn::kHalfBytes);
}

}  // namespace test_support
