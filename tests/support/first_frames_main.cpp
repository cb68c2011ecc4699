// vorn_first_frames OUT [OPTION]...: the program vorn, run with the options
// given, that also writes to OUT one line for the first frame of every run of
// the script: the row and the run's number within it, the number of lit
// pixels and a digest of the monochrome page the adapter then showed. The
// whole-show golden test keeps these lines.
// With VORN_FIRST_FRAMES_SOUND=FILE it also writes there, at the end, every
// byte the card played, laid on the machine's time from its start (silence
// where the card was quiet), so that two runs' sound can be compared at the
// same moments of the machine.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/options.h"
#include "host/session.h"
#include "host/show_trace.h"
#include "pc/hercules.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"
#include "support/digest.h"
#include "sys.h"

namespace {

// The observer and the start's call are plain functions.
std::ofstream* g_out = nullptr;
host::Session* g_session = nullptr;

void observe(const vorn::show::Row& row, int run) {
  std::array<uint8_t, pc::hgc::kPageBytes> page{};
  pc::machine().hercules().picture(page);
  int lit = 0;
  for (uint8_t b : page) lit += __builtin_popcount(b);
  char line[96];
  std::snprintf(line, sizeof line, "%s/%d lit=%d fnv=%016" PRIx64 "\n", row.label, run, lit,
                test_support::fnv1a(page.data(), page.size()));
  *g_out << line << std::flush;  // kept whatever way the show ends
}

// The card's bytes on the machine's time.
class SoundLog : public pc::AudioSink {
 public:
  void play(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at) override {
    track.add(bytes, count, rate_hz, at);
  }
  host::AudioTrack track;
};

void write_sound(const char* path, const host::AudioTrack& track) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(track.samples().data()),
            static_cast<std::streamsize>(track.samples().size()));
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fputs("usage: vorn_first_frames OUT [OPTION]...\n", stderr), 64;
  try {
    std::ofstream out(argv[1], std::ios::binary);
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    g_out = &out;
    std::vector<std::string> rows;  // for --start
    for (const vorn::show::Row& row : vorn::show::script()) rows.emplace_back(row.label);
    host::set_script_rows(std::move(rows));
    host::Settings settings = host::parse_command_line(std::vector<std::string>(argv + 2, argv + argc));
    host::Session session(settings);
    host::attach_services(session);
    vorn::show::set_first_frame_observer(observe);
    if (auto* trace = session.find<host::ScriptTrace>()) vorn::show::set_trace(&trace->stream());
    g_session = &session;
    if (!settings.start.empty())
      vorn::show::set_start(vorn::show::row_index(settings.start), [] { g_session->start_reached(); });
    const char* sound_path = std::getenv("VORN_FIRST_FRAMES_SOUND");
    SoundLog sound;
    pc::SoundBlaster* card = session.machine().sound_blaster();
    if (sound_path && card) card->attach_sink(&sound);
    const int status = session.run(vorn::main);
    if (sound_path && card) {
      card->detach_sink(&sound);
      write_sound(sound_path, sound.track);
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn_first_frames: %s\n", e.what());
    return 1;
  }
}
