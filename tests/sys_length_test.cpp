// The show's foretold length against the whole show run by the program in
// virtual time, with the card and without: the walk must foretell every
// step's time closely, so that the progress line's share and time left hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "sys.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

int64_t began(const std::string& line) { return std::stoll(line.substr(0, line.find(' '))); }
// The step without what only the real run knows (a run's frames and clock).
std::string step_of(const std::string& line) {
  std::string step = line.substr(line.find(' ') + 1);
  return step.substr(0, step.find(" frames="));
}

struct Pace {
  const char* card_option;
  bool card;
  int fps;  // fewer frames a second keep the whole show quick under the sanitizers
  // How far a foretold step may lie from the real one. The walk's scene
  // clock runs steadily where the machine's ticks in whole steps, so a run
  // may end a frame early or late. With the card the clock's rate is
  // foretold to about 0.2 % (the ring's rounds and the ticks do not line up
  // exactly), so there the error grows with the time the show has run.
  int64_t fixed_ms;
  double share;
};

void PrintTo(const Pace& p, std::ostream* os) { *os << p.card_option << " at " << p.fps << " fps"; }

class ShowLength : public ::testing::TestWithParam<Pace> {};

TEST_P(ShowLength, TheWalkForetellsEveryStepOfTheRealShow) {
  const Pace& pace = GetParam();
  const fs::path trace = fs::temp_directory_path() / ("vorn_length_" + std::to_string(getpid()) + ".txt");
  auto run =
      test_support::run_captured({VORN_PROGRAM, "--display=none", "--audio=none", "--time=virtual", pace.card_option,
                                  "--fps=" + std::to_string(pace.fps), "--trace=" + trace.string()},
                                 VORN_BINARY_DIR);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(trace);
  const std::vector<std::string> real = lines_of(std::string(std::istreambuf_iterator<char>(in), {}));
  fs::remove(trace);

  std::ostringstream walked;
  const int64_t length = vorn::show::length_ms({.frame_ms = 1000.0 / pace.fps, .card = pace.card}, &walked);
  const std::vector<std::string> foretold = lines_of(walked.str());

  ASSERT_EQ(foretold.size(), real.size());
  int64_t worst = 0;
  for (size_t i = 0; i < real.size(); ++i) {
    ASSERT_EQ(step_of(foretold[i]), step_of(real[i])) << "step " << i;
    const int64_t off = std::llabs(began(foretold[i]) - began(real[i]));
    EXPECT_LE(off, pace.fixed_ms + pace.share * began(real[i])) << "foretold " << foretold[i] << ", real " << real[i];
    worst = std::max(worst, off);
  }
  // The last step (the ending's fade) takes as long in the walk as in the
  // show: the length is where it began plus that.
  const int64_t ending = length - began(foretold.back());
  EXPECT_GT(ending, 0);
  EXPECT_LE(std::llabs(length - (began(real.back()) + ending)), pace.fixed_ms + pace.share * length);
  RecordProperty("worst_step_ms", static_cast<int>(worst));
}

INSTANTIATE_TEST_SUITE_P(Cards, ShowLength,
                         ::testing::Values(Pace{"--card=none", false, 60, 20, 0},
                                           Pace{"--card=sb", true, 10, 110, 0.003}),
                         [](const auto& info) { return std::string(info.param.card ? "card" : "no_card"); });

TEST(ShowLength, TheWalkLeavesTheShowAsItWas) {
  // The walk runs the interpreter on stand-ins: the real calls, the frame
  // clock and the observer are back in place afterwards, and the show's
  // trace holds none of the walk's steps.
  const vorn::show::Calls before = vorn::show::calls;
  vorn::show::t = 1234;
  static int observed = 0;
  vorn::show::set_first_frame_observer([](const vorn::show::Row&, int) { ++observed; });
  std::ostringstream trace;
  vorn::show::set_trace(&trace);
  EXPECT_GT(vorn::show::length_ms({.frame_ms = 1000.0 / 60, .card = true}), 0);
  vorn::show::set_trace(nullptr);
  EXPECT_EQ(trace.str(), "");
  EXPECT_EQ(observed, 0);
  EXPECT_EQ(vorn::show::t, 1234);
  EXPECT_EQ(vorn::show::calls.DrawWorld, before.DrawWorld);
  EXPECT_EQ(vorn::show::calls.delay, before.delay);
  EXPECT_EQ(vorn::show::calls.now_ms, before.now_ms);
  vorn::show::set_first_frame_observer(nullptr);
  vorn::show::t = 0;
}

}  // namespace
