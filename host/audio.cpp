#include "host/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// SDL's audio calls, looked up when a device is first opened: tools that
// only render to files then start without loading SDL and the forty
// libraries it needs (a few milliseconds on every start).
struct Sdl {
  decltype(&SDL_InitSubSystem) init_subsystem = nullptr;
  decltype(&SDL_QuitSubSystem) quit_subsystem = nullptr;
  decltype(&SDL_GetError) get_error = nullptr;
  decltype(&SDL_OpenAudioDevice) open_audio_device = nullptr;
  decltype(&SDL_PauseAudioDevice) pause_audio_device = nullptr;
  decltype(&SDL_CloseAudioDevice) close_audio_device = nullptr;
};

template <typename F>
bool look_up(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

// Null when SDL cannot be loaded; the library stays loaded for the process.
const Sdl* sdl() {
  static const Sdl* loaded = []() -> const Sdl* {
    static Sdl s;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    bool ok = look_up(library, "SDL_InitSubSystem", s.init_subsystem) &&
              look_up(library, "SDL_QuitSubSystem", s.quit_subsystem) &&
              look_up(library, "SDL_GetError", s.get_error) &&
              look_up(library, "SDL_OpenAudioDevice", s.open_audio_device) &&
              look_up(library, "SDL_PauseAudioDevice", s.pause_audio_device) &&
              look_up(library, "SDL_CloseAudioDevice", s.close_audio_device);
    return ok ? &s : nullptr;
  }();
  return loaded;
}

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(pc::Machine& machine, const char* program) {
  pc::SoundBlaster* card = machine.sound_blaster();
  if (!card || machine.clock().mode() != pc::TimeMode::real) return nullptr;
  if (!device_may_exist()) {
    std::fprintf(stderr, "%s: no audio device (no sound server or sound hardware); the card plays silently\n", program);
    return nullptr;
  }
  const Sdl* api = sdl();
  if (!api) {
    std::fprintf(stderr, "%s: no audio device (SDL cannot be loaded); the card plays silently\n", program);
    return nullptr;
  }
  if (api->init_subsystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "%s: no audio device (%s); the card plays silently\n", program, api->get_error());
    return nullptr;
  }
  std::unique_ptr<AudioDevice> audio(new AudioDevice(machine.clock(), *card));
  SDL_AudioSpec wanted{};
  wanted.freq = kDeviceRate;
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = kBufferBytes;
  wanted.callback = [](void* self, Uint8* stream, int length) { callback(self, stream, length); };
  wanted.userdata = audio.get();
  // SDL converts if the device wants another format: the card's bytes stay as they are.
  SDL_AudioSpec got{};
  audio->device_ = api->open_audio_device(nullptr, 0, &wanted, &got, 0);
  if (audio->device_ == 0) {
    std::fprintf(stderr, "%s: no audio device (%s); the card plays silently\n", program, api->get_error());
    api->quit_subsystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  card->set_device_pacing(true);
  api->pause_audio_device(audio->device_, 0);
  return audio;
}

AudioDevice::~AudioDevice() { close(); }

void AudioDevice::finish(pc::Machine&, int) { close(); }

void AudioDevice::close() {
  if (device_ == 0) return;
  const Sdl* api = sdl();            // loaded: the device was opened through it
  api->close_audio_device(device_);  // waits for the callback to return
  device_ = 0;
  card_.set_device_pacing(false);
  api->quit_subsystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, uint8_t* stream, int length) {
  auto* audio = static_cast<AudioDevice*>(self);
  if (length <= 0) return;
  if (audio->clock_.paused()) {
    std::memset(stream, audio->level_, static_cast<size_t>(length));
    return;
  }
  audio->card_.pull(stream, static_cast<size_t>(length));
  audio->level_ = stream[length - 1];
}

}  // namespace host
