#include "pc/sound_blaster.h"

namespace pc {

SoundBlaster::SoundBlaster(Machine&) {}
SoundBlaster::~SoundBlaster() = default;

}  // namespace pc
