// The start-up report, its machine checks and the single exit.
#include <algorithm>
#include <cstdlib>

#include "pc/pit.h"
#include "support/golden.h"
#include "system/conio.h"
#include "system_fixture.h"

namespace {

using namespace foundation_test;
namespace fs = std::filesystem;

constexpr const char* kGoldenMachine =
    "--machine=mem_kb=32768,dpmi_kb=40000,cpu=pentium,fpu=1,svga=1,mouse=3,joystick=0,windows=0,"
    "sb_port=220,sb_irq=5,sb_dma=1,dsp=4.5";

// Rewritten by scripts/update-golden.sh (VORN_UPDATE_GOLDEN=1), never by hand.
TEST(StartupReport, MatchesTheGoldenTranscript) {
  StartupRun run = run_startup(machine_for({kGoldenMachine}));
  EXPECT_EQ(run.status, 0);
  test_support::expect_golden("startup_report.cp437", joined(run.transcript));
}

TEST(StartupReport, TitleFillsTheFirstRowInItsColours) {
  pc::Machine machine(machine_for({}));
  vorn::system_globals_reset();
  run_program([] { vorn::TARQinit(); });
  auto& screen = machine.console();
  EXPECT_EQ(screen.rows(), 50);
  std::string row = screen.row_text(0);
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(row.substr(0, 15), "\xB0\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xB2\xB2");
  EXPECT_EQ(row.substr(65), "\xB2\xB2\xB2\xB2\xB2\xB1\xB1\xB1\xB1\xB1\xB0\xB0\xB0\xB0\xB0");
  EXPECT_NE(row.substr(15, 50).find("TARQ"), std::string::npos);
  EXPECT_EQ(row[15], ' ');
  EXPECT_EQ(row[64], ' ');
  // Blue on black for the bars, white on blue for the title.
  EXPECT_EQ(screen.attribute(0, 0), 0x01);
  EXPECT_EQ(screen.attribute(0, 15), 0x1F);
  EXPECT_EQ(screen.attribute(0, 64), 0x1F);
  EXPECT_EQ(screen.attribute(0, 79), 0x01);
  // What follows is light grey on black.
  EXPECT_EQ(screen.attribute(2, 0), 0x07);
  EXPECT_EQ(vorn::aktkey(), 255);
  EXPECT_EQ(vorn::fps, 0);
}

// The processor, CMOS and game-port checks, as port traffic: the equipment
// byte, the extended memory high byte then low byte, then each axis fired and
// read until it drops or 65535 reads have seen it high.
TEST(StartupReport, ReadsTheCmosAndTimesBothJoystickAxes) {
  pc::Machine machine(machine_for({"--machine=joystick=0,mem_kb=32768,fpu=1"}));
  vorn::system_globals_reset();
  machine.bus().record(true);
  run_program([] { vorn::TARQinit(); });
  machine.bus().record(false);
  std::vector<pc::PortAccess> traffic;
  for (const auto& a : machine.bus().log())
    if (a.port == 0x70 || a.port == 0x71 || a.port == 0x201) traffic.push_back(a);
  // 32768 - 640 - 384 = 31744 KB of extended memory: 0x7C00.
  std::vector<pc::PortAccess> expected = {{true, 0x70, 0x14},  {false, 0x71, 0x02}, {true, 0x70, 0x18},
                                          {false, 0x71, 0x7C}, {true, 0x70, 0x17},  {false, 0x71, 0x00}};
  for (int axis = 0; axis < 2; ++axis) {
    expected.push_back({true, 0x201, 0x00});
    for (int i = 0; i < 65535; ++i) expected.push_back({false, 0x201, 0xFF});
  }
  EXPECT_EQ(traffic, expected);
}

// Each fatal check ends the program with status 1 right after its line; the
// value at the threshold passes that check.
struct CheckCase {
  const char* setting;
  bool fails;
  const char* line;  // the check's own line: shown when it fails, or the next report line when it passes
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.setting; }

class FatalCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(FatalCheck, EndsWithStatusOneOnlyBelowItsThreshold) {
  const CheckCase& c = GetParam();
  StartupRun run = run_startup(machine_for({std::string("--machine=") + c.setting}));
  const auto& t = run.transcript;
  auto at = std::find(t.begin(), t.end(), c.line);
  ASSERT_NE(at, t.end()) << joined(t);
  if (!c.fails) {
    EXPECT_EQ(std::find_if(t.begin(), t.end(), [](auto& l) { return l.find("need") != std::string::npos; }), t.end());
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.completed);
  // ende(1): no sound line, the empty line, the uninstall line, the fps line,
  // the two closing lines.
  std::vector<std::string> rest(at + 1, t.end());
  if (!rest.empty() && rest.front().empty()) rest.erase(rest.begin());
  ASSERT_GE(rest.size(), 5u) << joined(t);
  EXPECT_EQ(rest[0], "Vorn_System: Uninstalling: Timer[\xFB]; Sound[\xFB]; Keyboard[\xFB].");
  EXPECT_EQ(rest[1], "Vorn3d_Engine: No current values for calculating fps.");
  EXPECT_EQ(rest[2], "Vorn_Memory: DPMI cleared. Ready for OutJump.");
  EXPECT_EQ(rest[3], "");
  EXPECT_EQ(joined(t).find("Vorn_Sound: Running"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, FatalCheck,
    testing::Values(CheckCase{"mem_kb=5999", true, "             Not enoght memory. You need 6000 KB DPMI."},
                    CheckCase{"mem_kb=6000", false, "             Random Access Memory: 6000 KByte"},
                    CheckCase{"dpmi_kb=11999", true, "             You need more physical Memory. (Physically 16 MB)"},
                    CheckCase{"dpmi_kb=12000", false, "             Allocate Memory...success."},
                    CheckCase{"fpu=0", true, "Vorn_System: Pentium CPU detected.             No FPU available."},
                    CheckCase{"svga=0", true, "             No SVGACard detected."},
                    CheckCase{"cpu=486", true, "Vorn_System: CPU is a not a Pentium."}),
    [](const auto& info) { return case_name(info.param.setting); });

// Report lines that depend on the machine, including the open lines that the
// next message continues (and that then wrap at column 80).
struct ReportCase {
  const char* setting;
  const char* line;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.setting; }

class ReportLine : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportLine, ShowsTheMachine) {
  StartupRun run = run_startup(machine_for({std::string("--machine=") + GetParam().setting}));
  std::string text = '\n' + joined(run.transcript);
  std::string line = '\n' + std::string(GetParam().line) + '\n';
  EXPECT_NE(text.find(line), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ReportLine,
    testing::Values(
        ReportCase{"mouse=none", "             No Mousedriver detected: Install Microsoft or comp. Mousedriver!"},
        ReportCase{"mouse=0", "             Mousedriver detected: Other then two buttons."},
        ReportCase{"mouse=2", "             Mousedriver detected: Two buttons."},
        ReportCase{"mouse=3", "             Mousedriver detected: Logitec -> three buttons."},
        ReportCase{"mouse=65535", "             Mousedriver detected: Two buttons."},
        ReportCase{"mouse=1", "             Mousedriver detected:              Joystick...not found."},
        ReportCase{"joystick=1", "             Joystick...found."},
        ReportCase{"joystick=0", "             Joystick...not found."},
        ReportCase{"windows=4", "Vorn_Memory: Windows 95/98 activ.."},
        ReportCase{"windows=0", "Vorn_Memory: Windows inactiv or NT or Linux active."},
        ReportCase{"windows=3.10",
                   "Vorn_Memory: Windows 3.10 activ.             Largest block in Near Memory: 60 Kb\nyte."},
        ReportCase{"windows=128.7",
                   "Vorn_Memory: Windows 128.7 activ.             Largest block in Near Memory: 60 K\nbyte."},
        ReportCase{"mem_kb=16384", "             Random Access Memory: 16384 KByte"},
        ReportCase{"dpmi_kb=20000", "             Largest free Block in DPMI: 20000 KBytes."}),
    [](const auto& info) { return case_name(info.param.setting); });

// ---- The frame-rate figure ----------------------------------------------

struct FpsCase {
  uint32_t frames;
  int32_t clock_ticks;
  const char* line;
};
void PrintTo(const FpsCase& c, std::ostream* os) { *os << c.frames << " frames in " << c.clock_ticks << " ticks"; }

class FrameRate : public testing::TestWithParam<FpsCase> {};

TEST_P(FrameRate, FollowsTheRuleOf1093Ticks) {
  pc::Machine machine(machine_for({}));
  vorn::system_globals_reset();
  vorn::frames = GetParam().frames;
  vorn::clock_ticks = GetParam().clock_ticks;
  EXPECT_EQ(run_program([] { vorn::ende(1); }), 1);
  auto t = machine.console().transcript();
  EXPECT_NE(std::find(t.begin(), t.end(), GetParam().line), t.end()) << joined(t);
}

INSTANTIATE_TEST_SUITE_P(Rule, FrameRate,
                         testing::Values(FpsCase{10, 1094, "Vorn3d_Engine: Blast up to 10 fps."},
                                         FpsCase{9, 1094, "Vorn3d_Engine: No current values for calculating fps."},
                                         FpsCase{10, 1093, "Vorn3d_Engine: No current values for calculating fps."},
                                         FpsCase{0, 0, "Vorn3d_Engine: No current values for calculating fps."},
                                         // q = 100000 / 1093 = 91, 5000 / 91 = 54.
                                         FpsCase{5000, 100000, "Vorn3d_Engine: Blast up to 54 fps."},
                                         // 40000 frames in one period: the 16-bit figure is -25536,
                                         // printed as 2^32 - 25536.
                                         FpsCase{40000, 2000, "Vorn3d_Engine: Blast up to 4294941760 fps."},
                                         // 70000 keeps its low 16 bits: 4464.
                                         FpsCase{70000, 1500, "Vorn3d_Engine: Blast up to 4464 fps."}),
                         [](const auto& info) {
                           return "frames_" + std::to_string(info.param.frames) + "_ticks_" +
                                  std::to_string(info.param.clock_ticks);
                         });

// ---- ende with and without the hooks ---------------------------------------

struct EndCase {
  bool hooks_installed;
  uint8_t code;
  bool sound_line;      // "Vorn_Sound: Running Reset()..." printed
  bool screen_cleared;  // mode 3 set
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << (c.hooks_installed ? "hooked" : "unhooked") << ", code " << int{c.code};
}

class Shutdown : public testing::TestWithParam<EndCase> {};

TEST_P(Shutdown, RestoresExactlyTheInstalledHooks) {
  const EndCase& c = GetParam();
  pc::Machine machine(machine_for({}));
  vorn::system_globals_reset();
  const pc::FarPtr timer_vector = machine.get_vector(0x1C), keyboard_vector = machine.get_vector(0x09);
  if (c.hooks_installed) {
    ASSERT_EQ(run_program([] { vorn::TARQinit(); }), -1);
    ASSERT_EQ(machine.get_vector(0x1C).handler, &vorn::timer_rtn);
    ASSERT_EQ(machine.get_vector(0x09).handler, &vorn::int9);
    vorn::timer();
  } else {
    vorn::con::printf("before\n");
  }
  size_t lines_before = machine.console().transcript().size();
  machine.bus().record(true);
  EXPECT_EQ(run_program([&] { vorn::ende(c.code); }), c.code);
  machine.bus().record(false);

  EXPECT_EQ(machine.get_vector(0x1C), timer_vector);
  EXPECT_EQ(machine.get_vector(0x09), keyboard_vector);
  EXPECT_EQ(machine.pit().divisor(), 65536u);

  std::vector<pc::PortAccess> timer_writes;
  for (const auto& a : machine.bus().log())
    if (a.write && (a.port == 0x43 || a.port == 0x40)) timer_writes.push_back(a);
  EXPECT_EQ(timer_writes, (std::vector<pc::PortAccess>{{true, 0x43, 0x34}, {true, 0x40, 0x00}, {true, 0x40, 0x00}}));

  auto t = machine.console().transcript();
  std::vector<std::string> ending(t.begin() + static_cast<long>(lines_before) - 1, t.end());
  std::string sound = "Vorn_Sound: Running Reset()->ExitCode(" + std::to_string(c.code) + ").";
  bool has_sound = std::find_if(ending.begin(), ending.end(),
                                [&](const std::string& l) { return l.ends_with(sound); }) != ending.end();
  EXPECT_EQ(has_sound, c.sound_line) << joined(ending);
  // After mode 3 the screen starts with the empty line and the uninstall line.
  bool cleared =
      machine.console().row_text(0).empty() && machine.console().row_text(1).starts_with("Vorn_System: Uninstalling:");
  EXPECT_EQ(cleared, c.screen_cleared);
}

INSTANTIATE_TEST_SUITE_P(Hooks, Shutdown,
                         testing::Values(EndCase{false, 2, true, false},   // the sound set-up's voice bank end
                                         EndCase{false, 1, false, false},  // a failed check
                                         EndCase{true, 1, false, false},   // low memory while preloading
                                         EndCase{true, 2, true, false}, EndCase{true, 0, true, true},
                                         EndCase{true, 7, true, false}),  // like 2
                         [](const auto& info) {
                           return std::string(info.param.hooks_installed ? "hooked_" : "unhooked_") + "code_" +
                                  std::to_string(info.param.code);
                         });

TEST(Shutdown, NeverSetsAVectorThatWasNotSaved) {
  pc::Machine machine(machine_for({}));
  vorn::system_globals_reset();
  // A program that changed the vectors itself, without the hooks: ende leaves them.
  auto own = [] {};
  machine.set_vector(0x1C, {own, 0x10});
  machine.set_vector(0x09, {own, 0x10});
  run_program([] { vorn::ende(2); });
  EXPECT_EQ(machine.get_vector(0x1C), (pc::FarPtr{own, 0x10}));
  EXPECT_EQ(machine.get_vector(0x09), (pc::FarPtr{own, 0x10}));
}

}  // namespace
