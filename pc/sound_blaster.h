// The Sound Blaster DSP and mixer at the configured base port.
#pragma once

namespace pc {

class Machine;

class SoundBlaster {
 public:
  explicit SoundBlaster(Machine& machine);
  ~SoundBlaster();
};

}  // namespace pc
