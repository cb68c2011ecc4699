// vorn_first_frames OUT [OPTION]...: the program vorn, run with the options
// given, that also writes to OUT one line for the first frame of every run of
// the script: the row and the run's number within it, the number of lit
// pixels and a digest of the monochrome page the adapter then showed. The
// whole-show golden test keeps these lines.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/session.h"
#include "pc/hercules.h"
#include "pc/machine.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fputs("usage: vorn_first_frames OUT [OPTION]...\n", stderr), 64;
  try {
    std::ofstream out(argv[1], std::ios::binary);
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    g_out = &out;
    host::Settings settings = host::parse_command_line(std::vector<std::string>(argv + 2, argv + argc));
    host::Session session(settings);
    host::attach_services(session);
    vorn::show::set_first_frame_observer(observe);
    g_session = &session;
    if (!settings.start.empty())
      vorn::show::set_start(vorn::show::row_index(settings.start), [] { g_session->start_reached(); });
    return session.run(vorn::main);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn_first_frames: %s\n", e.what());
    return 1;
  }
}
