// The built program with the data set, headless in virtual time: the whole
// show, Escape at chosen moments, missing data files and low memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "support/golden.h"
#include "support/run_command.h"
#include "support/text_file.h"
#include "sys.h"
#include "tests/sys_missing_files.h"

namespace fs = std::filesystem;

namespace {

using test_support::contents;
using test_support::lines_of;

struct Result {
  int status = -1;
  std::string out, err;
  std::string trace_text;
  std::vector<std::string> trace, console;
  std::string screen;  // the PNG's bytes
};

// Whether this build can leave the sound card out (--card=none).
bool has_card_option() { return host::help_text().find("--card=") != std::string::npos; }

// One run of the program in a folder of its own (its output files go
// there), started in `cwd`, whose data/ it reads.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, const fs::path& cwd = VORN_BINARY_DIR)
      : dir_(make_dir()), process_({words(args, cwd), cwd, {}, test_support::Output::keep}) {}
  ~Program() { fs::remove_all(dir_); }

  Result wait() {
    test_support::Finished f = process_.wait();
    Result r;
    r.status = f.status;
    r.out = f.out;
    r.err = f.err;
    r.trace_text = contents(dir_ / "trace");
    r.trace = lines_of(r.trace_text);
    r.console = lines_of(contents(dir_ / "console"));
    r.screen = contents(dir_ / "screen.png");
    return r;
  }

 private:
  static fs::path make_dir() {
    static int serial = 0;
    fs::path dir =
        fs::temp_directory_path() / ("vorn_show_run_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(dir);
    return dir;
  }
  std::vector<std::string> words(const std::vector<std::string>& args, const fs::path& cwd) const {
    std::vector<std::string> w = {VORN_PROGRAM,
                                  "--display=none",
                                  "--time=virtual",
                                  "--trace=" + (dir_ / "trace").string(),
                                  "--console-dump=" + (dir_ / "console").string(),
                                  "--screen-dump=" + (dir_ / "screen.png").string(),
                                  "--data=" + cwd.string()};
    if (has_card_option()) w.push_back("--card=none");
    w.insert(w.end(), args.begin(), args.end());
    return w;
  }

  fs::path dir_;
  test_support::Process process_;
};

Result run(std::vector<std::string> args, fs::path cwd = VORN_BINARY_DIR) { return Program(args, cwd).wait(); }

int64_t began(const std::string& trace_line) { return std::stoll(trace_line.substr(0, trace_line.find(' '))); }
std::string step_of(const std::string& trace_line) { return trace_line.substr(trace_line.find(' ') + 1); }

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// The whole show's trace, without the card, against the golden one (a
// change to the show's timing) and against a second run beside it (a run
// that does not repeat itself).
TEST(WholeShow, EndsWithStatus0AndRepeatsTheGoldenTrace) {
  Program first({}), second({});
  Result a = first.wait(), b = second.wait();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  test_support::expect_golden("show_trace.txt", a.trace_text);
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_FALSE(a.screen.empty());
  EXPECT_EQ(a.screen, b.screen);

  // One line per step of the script, in its order, the ending last.
  std::vector<vorn::show::Op> ops;
  for (const auto& row : vorn::show::script())
    for (const auto& s : row.steps) ops.push_back(s.op);
  ASSERT_EQ(a.trace.size(), ops.size());
  const std::map<vorn::show::Op, std::string> word = {
      {vorn::show::Op::music, "music"},  {vorn::show::Op::start, "start"},       {vorn::show::Op::aspect, "aspect"},
      {vorn::show::Op::wait, "wait"},    {vorn::show::Op::hold, "hold"},         {vorn::show::Op::black, "black"},
      {vorn::show::Op::still, "still"},  {vorn::show::Op::page, "page"},         {vorn::show::Op::overlay, "overlay"},
      {vorn::show::Op::fade, "fade"},    {vorn::show::Op::modifier, "modifier"}, {vorn::show::Op::run, "run"},
      {vorn::show::Op::draw, "draw"},    {vorn::show::Op::paint, "paint"},       {vorn::show::Op::show, "show"},
      {vorn::show::Op::ending, "ending"}};
  int64_t previous = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    std::string step = step_of(a.trace[i]);
    EXPECT_EQ(step.substr(0, step.find(' ')), word.at(ops[i])) << a.trace[i];
    EXPECT_GE(began(a.trace[i]), previous) << a.trace[i];
    previous = began(a.trace[i]);
  }
  // Every scene run that drew a frame ended on a clock at or past its end.
  for (const std::string& l : a.trace) {
    int end = 0, frames = 0, clock = 0;
    char kind[16];
    if (std::sscanf(step_of(l).c_str(), "run %d %15s frames=%d clock=%d", &end, kind, &frames, &clock) == 4 &&
        frames > 0) {
      EXPECT_GE(clock, end) << l;
    }
  }
  EXPECT_NE(a.out.find("Vorn3d_Engine: Blast up to "), std::string::npos);
  EXPECT_TRUE(has_line(a.console, "Vorn_Memory: DPMI cleared. Ready for OutJump.")) << a.out;
}

// With the card the scene clock gets about half of the timer's ticks while
// music plays, so every run takes another number of frames.
TEST(WholeShow, WithTheCardMatchesTheGoldenTrace) {
  Result r = run({"--card=sb", "--audio=none"});
  ASSERT_EQ(r.status, 0) << r.err;
  test_support::expect_golden("show_trace_card.txt", r.trace_text);
}

// The first frame every run of the script showed, as a digest of the
// monochrome page (a change to any scene's pictures).
TEST(WholeShow, FirstFramesMatchTheGolden) {
  const fs::path out = fs::temp_directory_path() / ("vorn_first_frames_" + std::to_string(getpid()));
  test_support::Finished r = test_support::run_captured(
      {VORN_FIRST_FRAMES_PROGRAM, out.string(), "--display=none", "--time=virtual", "--card=none"}, VORN_BINARY_DIR);
  const std::string lines = contents(out);
  fs::remove(out);
  ASSERT_EQ(r.status, 0) << r.err;
  test_support::expect_golden("show_first_frames.txt", lines);
}

// --press=esc@S ends the show at the first Escape test after S: the trace
// stops after the last step that finished. Each case names a step, a moment
// inside it, and a probe time by which the step has finished: a first run
// escaped at the probe time gives the step's time from its trace.
struct EscapeCase {
  const char* name;
  double probe_s;
  const char* step;       // the first trace line whose step this is
  int64_t into_ms;        // how far into that step Escape is pressed
  const char* last_step;  // the last finished step then
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeAt : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeAt, EndsTheShowAtTheNextTest) {
  const EscapeCase& c = GetParam();
  Result probe = run({"--press=esc@" + std::to_string(c.probe_s)});
  ASSERT_EQ(probe.status, 0);
  auto at = std::find_if(probe.trace.begin(), probe.trace.end(),
                         [&](const std::string& l) { return step_of(l).rfind(c.step, 0) == 0; });
  ASSERT_NE(at, probe.trace.end()) << c.step;
  int64_t press_ms = began(*at) + c.into_ms;
  Result r = run({"--press=esc@" + std::to_string(press_ms / 1000.0)});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.trace.empty());
  EXPECT_EQ(step_of(r.trace.back()), c.last_step);
  // What came before is the same in both runs.
  ASSERT_LE(r.trace.size(), probe.trace.size());
  EXPECT_TRUE(std::equal(r.trace.begin(), r.trace.end(), probe.trace.begin()));
  EXPECT_NE(r.out.find("Vorn3d_Engine: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Moments, EscapeAt,
                         ::testing::Values(
                             // Within a hold: at the next of its waits.
                             EscapeCase{"InAHold", 40, "hold 101 30", 1000, "still"},
                             // During the plain wait after a start: the steps without a test go
                             // on, and the hold that follows ends the show at its first test.
                             EscapeCase{"InAPlainWait", 80, "start 2", 20, "still"},
                             // Within a run: at the frame in progress.
                             EscapeCase{"InARun", 60, "run 13000 scene", 5000, "start 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Missing data files and low memory ------------------------------------------

namespace {

// A data folder like the built one without one file, as links.
struct DataWithout {
  fs::path root;
  explicit DataWithout(const std::string& missing) {
    root = fs::temp_directory_path() / ("vorn_show_data_" + std::to_string(getpid()) + "_" + missing);
    fs::create_directories(root / "data");
    for (const auto& e : fs::directory_iterator(fs::path(VORN_BINARY_DIR) / "data"))
      if (e.path().filename() != missing) fs::create_symlink(e.path(), root / "data" / e.path().filename());
  }
  ~DataWithout() { fs::remove_all(root); }
};

}  // namespace

class MissingFile : public ::testing::TestWithParam<show_test::MissingCase> {};

TEST_P(MissingFile, EndsTheStartUpWithItsMessageAndStatus1) {
  DataWithout data(GetParam().file);
  Result r = run({}, data.root);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.trace.empty());  // the script never began
  auto message = std::find(r.console.begin(), r.console.end(), GetParam().message);
  ASSERT_NE(message, r.console.end()) << r.out;
  ASSERT_GE(r.console.end() - message, 3);
  EXPECT_EQ(*(message + 1), "");
  EXPECT_EQ((message + 2)->rfind("Vorn_System: Uninstalling:", 0), 0u);
  EXPECT_TRUE(has_line(r.console, "Vorn3d_Engine: No current values for calculating fps."));
}

INSTANTIATE_TEST_SUITE_P(Files, MissingFile, ::testing::ValuesIn(show_test::kMissingFiles), show_test::missing_name);

// A missing module reaches the player as an invalid handle: the section
// plays without music, so with a card present the scene clock keeps the full
// rate (about 1000 ticks a second, 60 frames a second of virtual time) and the
// opening run of 22400 ticks is over well before 30 s.
TEST(MissingMusic, TheSectionPlaysSilentlyAtTheFullClockRate) {
  DataWithout data("rcore.dat");
  Result r = run({"--card=sb", "--press=esc@30"}, data.root);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.trace.size(), 4u);
  EXPECT_EQ(step_of(r.trace[0]), "music data/rcore.dat");
  int frames = 0, clock = 0;
  ASSERT_EQ(std::sscanf(step_of(r.trace[3]).c_str(), "run 22400 scene frames=%d clock=%d", &frames, &clock), 2)
      << r.trace[3];
  EXPECT_NEAR(frames, 22400 * 60 / 1000, 60);
}
