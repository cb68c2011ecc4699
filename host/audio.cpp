#include "host/audio.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pc/sound_blaster.h"

namespace host {
namespace {

// The card's rate in the show: 1000000 / (256 - 211).
constexpr int kDeviceRate = 22222;

bool set(const char* name) { return std::getenv(name) && *std::getenv(name); }

// Whether there may be a device at all: without a sound server and without
// sound hardware, SDL's probes only fill standard error with complaints.
bool device_may_exist() {
  if (set("SDL_AUDIODRIVER") || set("PULSE_SERVER") || set("AUDIODEV")) return true;
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd", ec)) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::filesystem::path r(runtime);
    if (std::filesystem::exists(r / "pulse" / "native", ec) || std::filesystem::exists(r / "pipewire-0", ec))
      return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(pc::Machine& machine, const char* program) {
  pc::SoundBlaster* card = machine.sound_blaster();
  if (!card || machine.clock().mode() != pc::TimeMode::real) return nullptr;
  if (!device_may_exist()) {
    std::fprintf(stderr, "%s: no audio device (no sound server or sound hardware); the card plays silently\n", program);
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "%s: no audio device (%s); the card plays silently\n", program, SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<AudioDevice> audio(new AudioDevice(*card));
  SDL_AudioSpec wanted{};
  wanted.freq = kDeviceRate;
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = kBufferBytes;
  wanted.callback = [](void* self, Uint8* stream, int length) { callback(self, stream, length); };
  wanted.userdata = audio.get();
  // SDL converts if the device wants another format: the card's bytes stay as they are.
  SDL_AudioSpec got{};
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (audio->device_ == 0) {
    std::fprintf(stderr, "%s: no audio device (%s); the card plays silently\n", program, SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  card->set_device_pacing(true);
  SDL_PauseAudioDevice(audio->device_, 0);
  return audio;
}

AudioDevice::~AudioDevice() { close(); }

void AudioDevice::finish(pc::Machine&, int) { close(); }

void AudioDevice::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for the callback to return
  device_ = 0;
  card_.set_device_pacing(false);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, uint8_t* stream, int length) {
  static_cast<AudioDevice*>(self)->card_.pull(stream, static_cast<size_t>(length));
}

}  // namespace host
