// vorn-mod: plays a tracker module (31 samples; 4, 6 or 8 channels) the way
// the show plays its music: the show's loader, sequencer and mixer feed the
// emulated Sound Blaster through its DMA ring, here in polling mode (the
// player's MODPOLL) so that the machine needs no fast timer.
//
//   vorn-mod FILE                      through the audio device, until the end or Ctrl+C
//   vorn-mod FILE --wav=OUT [--seconds=N]
//                                      the card's byte stream as 8-bit mono WAV,
//                                      in virtual time, as fast as the machine allows
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/audio.h"
#include "host/options.h"
#include "pc/audio_sink.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"
#include "sound/modplay_card.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_module.h"
#include "sound/soundmod_setup.h"
#include "system/dpmi.h"

namespace {

constexpr int kRate = 22222;      // the show's mixing rate; the card plays 10^6 / 45 Hz
constexpr int kDefaultVolume = 140;  // the show's music volume
constexpr double kMaxSeconds = 24 * 3600;
// The card plays the ring's initial silence once round before it reaches
// the first half that a refill has filled.
constexpr size_t kLeadInBytes = 1024;
// Virtual time moves in steps shorter than half a ring (23 ms), so a poll
// falls into every half the card plays and each half is refilled before
// the card gets there.
constexpr int kStepMs = 20;
constexpr int kRealStepMs = 2;

const char kUsage[] =
    "Usage: vorn-mod FILE [--wav=OUT [--seconds=N]] [--volume=V]\n"
    "Plays a tracker module (31 samples; \"M.K.\", \"6CHN\" or \"8CHN\") on the show's player over the\n"
    "emulated Sound Blaster at 22222 Hz.\n\n"
    "  --wav=OUT      write the card's output as 8-bit unsigned mono WAV at 22222 Hz instead of\n"
    "                 playing it; rendered in virtual time, as fast as the machine allows\n"
    "  --seconds=N    how much to write (default: one pass of the order list)\n"
    "  --volume=V     music volume 0 to 255 (default 140, the show's)\n"
    "  --help         this text\n\n"
    "Without --wav the module plays through the audio device, with a progress line, until it\n"
    "ends or Ctrl+C. Exit status: 0 done, 1 the file cannot be played or written, 64 bad usage.\n";

struct Options {
  std::string file;
  std::string wav;
  std::optional<double> seconds;
  int volume = kDefaultVolume;
};

struct Usage {
  std::string message;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (a.rfind(name, 0) != 0) return std::nullopt;
      return std::string(a.substr(name.size()));
    };
    if (a == "--help") throw Usage{};
    if (auto v = value("--wav=")) {
      if (v->empty()) throw Usage{"--wav needs a file name"};
      o.wav = *v;
    } else if (auto v = value("--seconds=")) {
      char* end = nullptr;
      double s = std::strtod(v->c_str(), &end);
      if (v->empty() || *end || !(s > 0) || s > kMaxSeconds) throw Usage{"--seconds: expected a number above 0"};
      o.seconds = s;
    } else if (auto v = value("--volume=")) {
      long long n = 0;
      if (!host::parse_number(*v, 0, 255, n, 10)) throw Usage{"--volume: expected 0 to 255"};
      o.volume = static_cast<int>(n);
    } else if (a.rfind("--", 0) == 0) {
      throw Usage{"unknown option " + std::string(a) + " (see --help)"};
    } else if (o.file.empty()) {
      o.file = std::string(a);
    } else {
      throw Usage{"one module at a time"};
    }
  }
  if (o.file.empty()) throw Usage{"no module given (see --help)"};
  if (o.seconds && o.wav.empty()) throw Usage{"--seconds goes with --wav"};
  return o;
}

// The card's bytes into a WAV file, from the first refilled half on.
class WavWriter : public pc::AudioSink {
 public:
  WavWriter(std::FILE* out, size_t limit) : out_(out), limit_(limit), buffer_(kBufferBytes) {
    // The card hands on a few hundred bytes at a time; a buffer of our own,
    // as the C library would otherwise keep its size to one disk block and
    // make thousands of write calls.
    std::setvbuf(out_, buffer_.data(), _IOFBF, buffer_.size());
    uint8_t header[44] = {};
    std::fwrite(header, 1, sizeof header, out_);  // filled in by close()
  }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() {
    if (out_) std::fclose(out_);  // before the buffer goes
  }
  void play(const uint8_t* bytes, size_t count, int, pc::Ticks) override {
    size_t skip = std::min(count, lead_in_);
    lead_in_ -= skip;
    bytes += skip;
    count -= skip;
    count = std::min(count, limit_ - written_);
    if (count && std::fwrite(bytes, 1, count, out_) != count) failed_ = true;
    written_ += count;
  }
  bool full() const { return written_ >= limit_; }
  size_t written() const { return written_; }
  // Writes the header; false when the file could not be written.
  bool close() {
    uint8_t h[44];
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) { h[at] = static_cast<uint8_t>(v), h[at + 1] = static_cast<uint8_t>(v >> 8); };
    std::memcpy(h, "RIFF", 4);
    put32(4, static_cast<uint32_t>(36 + written_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 1);  // mono
    put32(24, kRate);
    put32(28, kRate);  // bytes a second
    put16(32, 1);      // bytes a sample
    put16(34, 8);      // bits
    std::memcpy(h + 36, "data", 4);
    put32(40, static_cast<uint32_t>(written_));
    bool ok = !failed_ && std::fseek(out_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, out_) == sizeof h;
    ok = std::fclose(std::exchange(out_, nullptr)) == 0 && ok;
    return ok;
  }

 private:
  static constexpr size_t kBufferBytes = 1 << 20;
  std::FILE* out_;
  size_t limit_;
  std::vector<char> buffer_;  // outlives out_: close() ends the stream
  size_t lead_in_ = kLeadInBytes;
  size_t written_ = 0;
  bool failed_ = false;
};

// The end of one pass: a pattern starts (the order changes, or the row
// goes back) at an order position that has been played before: the song
// wrapped, or a jump went back.
class PassWatch {
 public:
  bool ended(const vorn::PlayerState& s) {
    bool new_pattern = s.order != order_ || s.row < row_;
    order_ = s.order;
    row_ = s.row;
    return new_pattern && !seen_.insert(s.order).second;
  }

 private:
  int order_ = -1, row_ = 0;
  std::set<int> seen_;
};

volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void on_interrupt(int) { g_interrupted = 1; }

std::string progress_line(const vorn::PlayerState& s, double seconds) {
  char line[120];
  int whole = static_cast<int>(seconds);
  std::snprintf(line, sizeof line, "\rorder %3d/%d  pattern %3d  row %2d  speed %2d  tempo %3d  %d:%02d ", s.order,
                static_cast<int>(vorn::SeqSongLength), s.pattern, s.row, s.speed, s.tempo, whole / 60, whole % 60);
  return line;
}

int play_module(const Options& o) {
  namespace fs = std::filesystem;
  fs::path path = fs::absolute(o.file);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(stderr, "vorn-mod: %s: no such file\n", o.file.c_str());
    return 1;
  }

  bool render = !o.wav.empty();
  pc::MachineConfig config = host::default_machine();
  config.time = render ? pc::TimeMode::virtual_ : pc::TimeMode::real;
  config.root = path.parent_path();
  pc::Machine machine(config);

  int file = vorn::dpmi::open(path.filename().c_str());
  if (file < 0) {
    std::fprintf(stderr, "vorn-mod: %s: cannot open\n", o.file.c_str());
    return 1;
  }
  vorn::ModuleRecord* module = vorn::MODLoadModule(file);
  if (!module) {
    std::fprintf(stderr, "vorn-mod: %s: not a module this player plays (31 samples; M.K., 6CHN or 8CHN)\n",
                 o.file.c_str());
    return 1;
  }

  // The card where the machine has it, as a player told by the BLASTER
  // setting would take it (the show's port scan costs 64 failed resets at
  // 0x210 first).
  uint16_t port = machine.config().sb_port;
  uint8_t irq = machine.config().sb_irq, dma = machine.config().sb_dma;
  vorn::sb = 0;

  std::FILE* out = nullptr;
  std::unique_ptr<WavWriter> writer;
  std::unique_ptr<host::AudioDevice> audio;
  if (render) {
    out = std::fopen(o.wav.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "vorn-mod: %s: cannot write: %s\n", o.wav.c_str(), std::strerror(errno));
      return 1;
    }
    size_t limit = o.seconds ? static_cast<size_t>(*o.seconds * kRate) : static_cast<size_t>(kMaxSeconds * kRate);
    writer = std::make_unique<WavWriter>(out, limit);
    machine.sound_blaster()->attach_sink(writer.get());
  } else {
    audio = host::AudioDevice::open(machine, "vorn-mod");  // says so when there is none
  }

  if (vorn::MODPlayModule(module, static_cast<uint8_t>(module->channels), kRate, port, irq, dma, 1) != 0) {
    std::fprintf(stderr, "vorn-mod: the card output did not start\n");
    return 1;
  }
  vorn::MODSetSVolume(255);
  vorn::MODSetMVolume(o.volume);

  std::signal(SIGINT, on_interrupt);
  bool show_progress = !render && ::isatty(STDERR_FILENO);
  PassWatch pass;
  int64_t steps = 0;
  while (!g_interrupted) {
    machine.wait_ms(render ? kStepMs : kRealStepMs);
    vorn::MODPOLL();
    ++steps;
    if (render && writer->full()) break;
    // Without --seconds one pass is rendered; playing always ends there. The
    // sequencer is up to a ring ahead of the card, so the end comes within
    // 46 ms of the pass's end.
    bool watch_pass = !render || !o.seconds;
    if (!watch_pass && !show_progress) continue;
    vorn::PlayerState state = vorn::CurrentPlayerState();
    if (watch_pass && pass.ended(state)) break;
    if (show_progress && steps % 50 == 0) {
      std::string line = progress_line(state, pc::ms_for(machine.now()) / 1000.0);
      std::fputs(line.c_str(), stderr);
    }
  }
  if (show_progress) std::fputs("\n", stderr);
  vorn::MODStopModule();
  vorn::MODFreeModule(module);
  if (render) {
    machine.sound_blaster()->detach_sink(writer.get());
    if (!writer->close()) {
      std::fprintf(stderr, "vorn-mod: %s: cannot write: %s\n", o.wav.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const Usage& u) {
    if (u.message.empty()) return std::fputs(kUsage, stdout), 0;
    std::fprintf(stderr, "vorn-mod: %s\n", u.message.c_str());
    return 64;
  }
  try {
    return play_module(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-mod: %s\n", e.what());
    return 1;
  }
}
