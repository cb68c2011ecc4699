// The script's interpreter with stand-ins: the frame loop's rules, the
// Escape test at its points, the steps' calls, the trace, and properties of
// the script table that the show's running order promises.
#include <algorithm>
#include <map>
#include <set>

#include "tests/sys_fixture.h"

using namespace vorn::show;
using show_test::run_of;
using show_test::StandIns;

namespace {

int count(const std::vector<std::string>& log, const std::string& word) {
  return static_cast<int>(std::count(log.begin(), log.end(), word));
}

}  // namespace

// ---- The frame loop ------------------------------------------------------------

using FrameLoop = StandIns;

TEST_F(FrameLoop, OneFrameCallsInTheirOrder) {
  clocks = {150};
  step(run_of(100, Kind::scene, {{3, 180, 10, all}}));
  EXPECT_EQ(log_text(), "draw paint3@180,10 esc? show count");
  EXPECT_EQ(t, 150);
}

TEST_F(FrameLoop, TheFrameThatFirstReachesTheEndIsShownAndCounted) {
  clocks = {40, 99, 100, 150};
  step(run_of(100, Kind::scene));
  EXPECT_EQ(count(log, "draw"), 3);
  EXPECT_EQ(count(log, "show"), 3);
  EXPECT_EQ(count(log, "count"), 3);
  EXPECT_EQ(t, 100);
  ASSERT_EQ(trace_lines().size(), 1u);
  EXPECT_EQ(trace_lines()[0], "0 run 100 scene frames=3 clock=100");
}

TEST_F(FrameLoop, ARunWhoseEndHasPassedDrawsNothing) {
  clocks = {5000};
  step(run_of(4000, Kind::scene));
  step(run_of(4000, Kind::text, {{23, 50, 50, all}}));
  EXPECT_EQ(log_text(), "draw esc? show count");
  EXPECT_EQ(trace_lines().back(), "10 run 4000 text frames=0 clock=5000");
}

TEST_F(FrameLoop, TextRunsDrawTheSceneAndShowBlackWithCaptions) {
  clocks = {7, 9000};
  step(run_of(8000, Kind::text, {{80, 50, 50, between(6000, 10000)}}));
  EXPECT_EQ(log_text(), "draw clear0 esc? show count draw clear0 paint80@50,50 esc? show count");
}

TEST_F(FrameLoop, HiddenRunsCountFramesAndShowNothing) {
  clocks = {31010, 32000, 32990};
  step(run_of(32980, Kind::hidden, {}));
  EXPECT_EQ(count(log, "show"), 0);
  EXPECT_EQ(count(log, "count"), 3);
  EXPECT_EQ(count(log, "esc?"), 3);
  EXPECT_EQ(trace_lines()[0], "0 run 32980 hidden frames=3 clock=32990");
}

TEST_F(FrameLoop, TheOpeningRunShowsAndCountsBeforeItsEscapeTest) {
  clocks = {10, 30000};
  step(run_of(22400, Kind::scene, {}, true));
  EXPECT_EQ(log_text(), "draw show count esc? draw show count esc?");
}

// Captions over clock values at and around their window bounds, for the two
// windows of the fire section's first run and the short run whose window
// outlasts it.
struct CaptionCase {
  const char* name;
  int end;
  std::vector<Caption> captions;
  std::vector<int32_t> clocks;
  std::vector<std::string> painted;  // per frame: the pictures painted, "" for none
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class Captions : public StandIns, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Captions, ArePaintedOnlyInsideTheirWindows) {
  const CaptionCase& c = GetParam();
  clocks = {c.clocks.begin(), c.clocks.end()};
  step(run_of(c.end, Kind::scene, c.captions));
  std::vector<std::string> frames;
  std::string current;
  for (const std::string& w : log) {
    if (w == "draw") current.clear();
    if (w.rfind("paint", 0) == 0) {
      if (!current.empty()) current += '+';
      current.append(w, 5, w.find('@') - 5);
    }
    if (w == "count") frames.push_back(current);
  }
  EXPECT_EQ(frames, c.painted);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Captions,
    ::testing::Values(
        CaptionCase{"BoundsExcluded",
                    15000,
                    {{16, 10, 10, below(3000)}, {15, 10, 10, above(3000)}},
                    {2999, 3000, 3001, 15000},
                    {"16", "", "15", "15"}},
        CaptionCase{"BetweenBoundsExcluded",
                    7000,
                    {{56, 100, 10, between(1000, 7000)}},
                    {1000, 1001, 6999, 7000},
                    {"", "56", "56", ""}},
        CaptionCase{"WindowOutlastsTheRun",
                    2900,
                    {{55, 100, 10, between(0, 3000)}},
                    {0, 0, 1, 2899, 2950},
                    {"", "", "55", "55", "55"}},
        CaptionCase{"AllIsEveryFrame", 100, {{0, 10, 10, all}}, {-5, 0, 100}, {"0", "0", "0"}},
        CaptionCase{"ListedOrder", 100, {{2, 0, 0, all}, {1, 0, 0, below(50)}}, {10, 60, 100}, {"2+1", "2", "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The Escape test ---------------------------------------------------------------

using Escape = StandIns;

TEST_F(Escape, EndsARunBeforeTheFrameIsShown) {
  clocks = {10, 20, 30};
  escape_from_test = 1;
  EXPECT_EQ(step(run_of(1000, Kind::scene)), 0);
  EXPECT_EQ(log_text(), "draw esc? show count draw esc?");
  EXPECT_TRUE(trace_lines().empty());  // the run never finished
}

TEST_F(Escape, EndsTheOpeningRunAfterTheFrameIsCounted) {
  clocks = {10, 20};
  escape_from_test = 0;
  EXPECT_EQ(step(run_of(22400, Kind::scene, {}, true)), 0);
  EXPECT_EQ(log_text(), "draw show count esc?");
}

TEST_F(Escape, IsTestedAfterEveryWaitOfAHold) {
  escape_from_test = 2;
  EXPECT_EQ(step({.op = Op::hold, .a = 5, .b = 30}), 0);
  EXPECT_EQ(log_text(), "delay30 esc? delay30 esc? delay30 esc?");
}

TEST_F(Escape, IsNotTestedByPlainStepsAtAll) {
  escape_from_test = 0;
  for (Step s :
       {Step{.op = Op::wait, .a = 100}, Step{.op = Op::start, .a = 3}, Step{.op = Op::still}, Step{.op = Op::black},
        Step{.op = Op::page, .a = 4, .b = 50, .c = 50}, Step{.op = Op::overlay, .a = 9, .b = 10, .c = 10},
        Step{.op = Op::modifier}, Step{.op = Op::aspect, .a = 250}, Step{.op = Op::draw},
        Step{.op = Op::paint, .a = 7, .b = 20, .c = 20}, Step{.op = Op::show},
        Step{.op = Op::music, .file = "data/x.dat"}})
    EXPECT_EQ(step(s), -1);
  EXPECT_EQ(count(log, "esc?"), 0);
}

TEST_F(Escape, EndsAFadeBeforeItsNextVolume) {
  escape_from_test = 2;
  EXPECT_EQ(step({.op = Op::fade, .a = 100, .b = 30}), 0);
  EXPECT_EQ(log_text(), "esc? mvol100 delay30 esc? mvol99 delay30 esc?");
}

TEST_F(Escape, EndsTheEndingAfterAWait) {
  escape_from_test = 1;
  EXPECT_EQ(step({.op = Op::ending}), 0);
  EXPECT_EQ(log_text(), "mvol100 delay100 esc? mvol99 delay100 esc?");
}

// ---- The other steps --------------------------------------------------------------

using Steps = StandIns;

TEST_F(Steps, CallTheirServicesInOrder) {
  struct Case {
    Step step;
    const char* log;
  };
  const Case cases[] = {
      {{.op = Op::music, .file = "data/jazzy.dat"}, "open:data/jazzy.dat pmod7 svol255 mvol140 timer"},
      {{.op = Op::start, .a = 5}, "start5"},
      {{.op = Op::aspect, .a = 250}, "aspect250"},
      {{.op = Op::wait, .a = 100}, "delay100"},
      {{.op = Op::hold, .a = 2, .b = 30}, "delay30 esc? delay30 esc?"},
      {{.op = Op::black}, "clear0 show"},
      {{.op = Op::still}, "draw show"},
      {{.op = Op::page, .a = 1, .b = 30, .c = 30}, "clear0 paint1@30,30 show"},
      {{.op = Op::overlay, .a = 9, .b = 10, .c = 10}, "paint9@10,10 show"},
      {{.op = Op::modifier}, "modifier0"},
      {{.op = Op::fade, .a = 2, .b = 30}, "esc? mvol2 delay30 esc? mvol1 delay30 modend"},
      {{.op = Op::draw}, "draw"},
      {{.op = Op::paint, .a = 7, .b = 20, .c = 20}, "paint7@20,20"},
      {{.op = Op::show}, "show"},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(step(c.step), -1);
    EXPECT_EQ(log_text(), c.log);
  }
}

TEST_F(Steps, StartSetsTheFrameClockToZeroAndStillLeavesIt) {
  clocks = {300, 260};
  step({.op = Op::still});
  EXPECT_EQ(t, 0);
  step(run_of(250, Kind::scene));
  EXPECT_EQ(t, 260);
  step({.op = Op::start, .a = 5});
  EXPECT_EQ(t, 0);
}

TEST_F(Steps, TheEndingFadesFrom100InTheStepsOf140) {
  step({.op = Op::ending});
  std::vector<int> volumes;
  int waited = 0;
  for (const std::string& w : log) {
    if (w.rfind("mvol", 0) == 0) volumes.push_back(std::stoi(w.substr(4)));
    if (w.rfind("delay", 0) == 0) waited += std::stoi(w.substr(5));
  }
  ASSERT_EQ(volumes.size(), 140u);
  EXPECT_EQ(std::vector<int>(volumes.begin(), volumes.begin() + 5), (std::vector<int>{100, 99, 98, 97, 97}));
  EXPECT_EQ(volumes[70], 50);  // v = 70: 7000 / 140
  EXPECT_EQ(volumes.back(), 0);
  EXPECT_EQ(waited, 140 * 100 + 500);
  EXPECT_EQ(log.back(), "modend");
  EXPECT_EQ(trace_lines(), (std::vector<std::string>{"0 ending"}));
}

TEST_F(Steps, ThePrologue) {
  prologue();
  EXPECT_EQ(log_text(), "TARQinit InitGrafix inithrc delay1000 aspect128");
}

// ---- The trace ---------------------------------------------------------------

using Trace = StandIns;

TEST_F(Trace, OneLinePerStepWithTheTimeItBegan) {
  const std::vector<Row> rows = {
      {"x.1",
       {{.op = Op::music, .file = "data/rcore.dat"},
        {.op = Op::start, .a = 0},
        {.op = Op::wait, .a = 100},
        run_of(50, Kind::scene, {{0, 10, 10, all}}),
        {.op = Op::hold, .a = 3, .b = 30},
        {.op = Op::page, .a = 1, .b = 30, .c = 30},
        {.op = Op::fade, .a = 2, .b = 10},
        {.op = Op::black}}},
      {"x.2",
       {{.op = Op::aspect, .a = 250},
        {.op = Op::draw},
        {.op = Op::paint, .a = 7, .b = 20, .c = 20},
        {.op = Op::show},
        {.op = Op::modifier},
        {.op = Op::still},
        run_of(10, Kind::hidden)}},
  };
  clocks = {20, 60};
  run(rows);
  // Frames take 10 ms each in the stand-ins, waits their own time.
  EXPECT_EQ(trace_lines(), (std::vector<std::string>{
                               "0 music data/rcore.dat",
                               "0 start 0",
                               "0 wait 100",
                               "100 run 50 scene frames=2 clock=60",
                               "120 hold 3 30",
                               "210 page 1 30 30",
                               "210 fade 2 10",
                               "230 black",
                               "230 aspect 250",
                               "230 draw",
                               "230 paint 7 20 20",
                               "230 show",
                               "230 modifier",
                               "230 still",
                               "230 run 10 hidden frames=0 clock=60",
                           }));
}

TEST_F(Trace, EndsWithTheLastFinishedStepOnEscape) {
  const std::vector<Row> rows = {{"x.1", {{.op = Op::wait, .a = 100}, {.op = Op::hold, .a = 10, .b = 30}}}};
  escape_from_test = 3;
  try {
    run(rows);
  } catch (const show_test::Ended& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(trace_lines(), (std::vector<std::string>{"0 wait 100"}));
}

// ---- The script table ------------------------------------------------------------

namespace {

std::vector<const Step*> steps_of(Op op) {
  std::vector<const Step*> found;
  for (const Row& r : script())
    for (const Step& s : r.steps)
      if (s.op == op) found.push_back(&s);
  return found;
}

}  // namespace

TEST(Script, ShowsEveryTextPictureOnceButNumber92) {
  std::map<int, int> shown;
  for (const Row& r : script())
    for (const Step& s : r.steps) {
      if (s.op == Op::page || s.op == Op::overlay || s.op == Op::paint) ++shown[s.a];
      for (const Caption& c : s.captions) ++shown[c.picture];
    }
  for (int p = 0; p <= 120; ++p) EXPECT_EQ(shown[p], p == 92 ? 0 : 1) << "picture " << p;
  EXPECT_EQ(shown.size(), 121u);
}

TEST(Script, CaptionsLieInsideTheScreenAndNeverOverlapInTime) {
  for (const Step* s : steps_of(Op::run)) {
    for (const Caption& c : s->captions) {
      EXPECT_TRUE(c.x >= 0 && c.x <= 192 && c.y >= 0 && c.y <= 136) << c.picture;
      EXPECT_LT(c.window.after, c.window.before) << c.picture;
    }
    for (size_t i = 0; i < s->captions.size(); ++i)
      for (size_t j = i + 1; j < s->captions.size(); ++j) {
        const Window &a = s->captions[i].window, &b = s->captions[j].window;
        // Open windows overlap when some integer clock lies in both.
        EXPECT_FALSE(std::max(a.after, b.after) + 1 < std::min(a.before, b.before))
            << s->captions[i].picture << " and " << s->captions[j].picture;
      }
  }
}

TEST(Script, StartsEveryLoadedSceneAndNeverScene4) {
  std::set<int> started;
  for (const Step* s : steps_of(Op::start)) started.insert(s->a);
  std::set<int> expected;
  for (int n = 0; n <= 37; ++n)
    if (n != 4) expected.insert(n);
  EXPECT_EQ(started, expected);
}

TEST(Script, SixSectionsEachWithItsModuleAndAFadeOrTheEnding) {
  std::vector<std::string> files;
  for (const Step* s : steps_of(Op::music)) files.push_back(s->file);
  EXPECT_EQ(files, (std::vector<std::string>{"data/rcore.dat", "data/jazzy.dat", "data/firewalk.dat", "data/heaven.dat",
                                             "data/reggae.dat", "data/end.dat"}));
  // Between two music steps the module is ended exactly once.
  int playing = 0;
  for (const Row& r : script())
    for (const Step& s : r.steps) {
      if (s.op == Op::music) {
        EXPECT_EQ(playing++, 0) << r.label;
      }
      if (s.op == Op::fade || s.op == Op::ending) {
        EXPECT_EQ(playing--, 1) << r.label;
      }
    }
  EXPECT_EQ(playing, 0);
  EXPECT_EQ(script().back().steps.back().op, Op::ending);
  EXPECT_EQ(steps_of(Op::ending).size(), 1u);
}

TEST(Script, OnlyTheOpeningRunShowsBeforeItsTest) {
  auto runs = steps_of(Op::run);
  ASSERT_FALSE(runs.empty());
  EXPECT_TRUE(runs.front()->shown_before_test);
  EXPECT_EQ(runs.front()->a, 22400);
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const Step* s) { return s->shown_before_test; }), 1);
}

// The whole table against a stand-in scene clock that runs at 1 tick a ms:
// every step leaves one trace line, in table order, and the show ends with
// the ending and no Escape.
using WholeScript = StandIns;

TEST_F(WholeScript, LeavesOneTraceLinePerStepInOrder) {
  static int64_t started_at = 0;
  vorn::show::calls.starttimer = [](int n) {
    started_at = self->now;
    self->log.push_back("start" + std::to_string(n));
  };
  vorn::show::calls.DrawWorld = [] { return static_cast<int32_t>(self->now - started_at); };
  vorn::show::calls.incframe = [] { self->now += 17; };
  run(script());
  size_t steps = 0;
  for (const Row& r : script()) steps += r.steps.size();
  auto lines = trace_lines();
  ASSERT_EQ(lines.size(), steps);
  EXPECT_NE(lines.front().find(" music data/rcore.dat"), std::string::npos);
  EXPECT_NE(lines.back().find(" ending"), std::string::npos);
  // Each hidden run continues a scene run that ended below the hidden run's
  // end, so it counts frames.
  for (const std::string& l : lines)
    if (l.find(" hidden ") != std::string::npos) {
      EXPECT_EQ(l.find("frames=0"), std::string::npos) << l;
    }
}
