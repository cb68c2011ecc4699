// The card in the whole show: the scene clock gets about half of the timer's
// ticks while music plays and all of them without a card, and a capture's
// sound track carries the music.
#include <sstream>

#include "tests/system_fixture.h"

namespace {

namespace fs = std::filesystem;

bool have_data() { return fs::exists("data/rcore.dat"); }

// Ticks of the scene clock per millisecond over the show's first run of
// frames (it starts with the first music), from the trace.
double first_run_rate(const std::vector<std::string>& words) {
  fs::path trace = fs::temp_directory_path() / ("vorn_card_trace_" + std::to_string(getpid()));
  std::vector<std::string> args = words;
  args.push_back("--trace=" + trace.string());
  args.push_back("--press=esc@50");
  auto run = foundation_test::run_vorn(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(foundation_test::read_file(trace));
  fs::remove(trace);
  std::string line;
  long begun = -1, clock = -1;
  while (std::getline(lines, line)) {
    long at = std::stol(line);
    if (clock >= 0) return static_cast<double>(clock) / static_cast<double>(at - begun);
    size_t c = line.find(" clock=");
    if (line.find(" run ") != std::string::npos && c != std::string::npos) {
      begun = at;
      clock = std::stol(line.substr(c + 7));
    }
  }
  ADD_FAILURE() << "no run of frames in the trace";
  return 0;
}

TEST(CardShow, SceneClockRunsAtHalfTheTickRateWhileMusicPlays) {
  if (!have_data()) GTEST_SKIP() << "the data set has no music yet";
  // The timer runs at 1193182 / 1193 = 1000.15 Hz; the player's hook passes
  // on the ticks that come while the first half of the ring plays.
  EXPECT_NEAR(first_run_rate({}), 0.5, 0.06);
  EXPECT_NEAR(first_run_rate({"--card=none"}), 1.0, 0.02);
}

TEST(CardShow, RecordedTrackCarriesTheMusic) {
  if (!have_data()) GTEST_SKIP() << "the data set has no music yet";
  fs::path dir = fs::temp_directory_path() / ("vorn_card_rec_" + std::to_string(getpid()));
  auto run = foundation_test::run_vorn({"--record=" + dir.string(), "--press=esc@4"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string wav = foundation_test::read_file(dir / "audio.wav");
  fs::remove_all(dir);
  ASSERT_GT(wav.size(), 44u + 4 * 22222u);
  // The music starts 1 s into the show; from 1.2 s on it sounds.
  std::string music = wav.substr(44 + 22222 * 12 / 10, 2 * 22222);
  size_t sounding = static_cast<size_t>(
      std::count_if(music.begin(), music.end(), [](char b) { return static_cast<uint8_t>(b) != 0x80; }));
  EXPECT_GT(sounding, music.size() / 2);
}

}  // namespace
