// The card's command-line options and the host's audio device.
#include <gtest/gtest.h>

#include "host/audio.h"
#include "host/options.h"
#include "pc/machine.h"

namespace {

TEST(CardOptions, CardAndAudioChoices) {
  struct Case {
    std::vector<std::string> words;
    bool card;
    host::AudioOutput audio;
  };
  const Case cases[] = {
      {{}, true, host::AudioOutput::device},
      {{"--card=none"}, false, host::AudioOutput::device},
      {{"--card=sb", "--audio=none"}, true, host::AudioOutput::none},
  };
  for (const Case& c : cases) {
    host::Settings s = host::parse_command_line(c.words);
    EXPECT_EQ(s.machine.sound_card, c.card);
    EXPECT_EQ(s.audio, c.audio);
  }
  for (std::string bad : {"--card=gus", "--card", "--audio=speaker", "--audio="}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(host::parse_command_line(std::vector<std::string>{bad}), host::UsageError);
  }
}

TEST(CardAudioDevice, NoDeviceInVirtualTimeOrWithoutACard) {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  {
    pc::Machine m(c);
    EXPECT_EQ(host::AudioDevice::open(m), nullptr);
  }
  c.time = pc::TimeMode::real;
  c.sound_card = false;
  pc::Machine m(c);
  EXPECT_EQ(host::AudioDevice::open(m), nullptr);
}

}  // namespace
