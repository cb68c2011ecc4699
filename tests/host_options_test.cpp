// The command line: the option table, the machine settings, the command tail,
// and the program's answers to good and bad command lines.
#include "host/host_keys.h"
#include "system_fixture.h"

namespace {

using namespace foundation_test;
namespace fs = std::filesystem;

host::Settings parse(std::vector<std::string> words) { return host::parse_command_line(words); }

TEST(Options, StoreTheirValues) {
  host::Settings s = parse({"--time=virtual", "--fps=25", "--console-dump=out.txt",
                            "--machine=mem_kb=6000,dpmi_kb=12000,cpu=486,fpu=0,svga=0,mouse=none,joystick=1,"
                            "windows=3.10,sb_port=240,sb_irq=7,sb_dma=3,dsp=2.1"});
  EXPECT_EQ(s.machine.time, pc::TimeMode::virtual_);
  EXPECT_EQ(s.machine.fps, 25);
  EXPECT_EQ(s.console_dump, "out.txt");
  const pc::MachineConfig& m = s.machine;
  EXPECT_EQ(m.mem_kb, 6000u);
  EXPECT_EQ(m.dpmi_kb, 12000u);
  EXPECT_FALSE(m.pentium);
  EXPECT_FALSE(m.fpu);
  EXPECT_FALSE(m.svga);
  EXPECT_EQ(m.mouse, pc::MachineConfig::kNoMouse);
  EXPECT_TRUE(m.joystick);
  EXPECT_EQ(m.windows_al, 3);
  EXPECT_EQ(m.windows_ah, 10);
  EXPECT_EQ(m.sb_port, 0x240);
  EXPECT_EQ(m.sb_irq, 7);
  EXPECT_EQ(m.sb_dma, 3);
  EXPECT_EQ(m.dsp_major, 2);
  EXPECT_EQ(m.dsp_minor, 1);
}

TEST(Options, DefaultMachinePassesEveryCheck) {
  pc::MachineConfig m = parse({}).machine;
  EXPECT_EQ(m.time, pc::TimeMode::real);
  EXPECT_GE(m.mem_kb, 6000u);
  EXPECT_LE(m.mem_kb, 66559u);
  EXPECT_GE(m.dpmi_kb, 12000u + 20u * 1024);  // the floor and the whole data set
  EXPECT_TRUE(m.pentium && m.fpu && m.svga);
  EXPECT_EQ(m.environment.at("BLASTER"), "A220 I5 D1 T6");
}

TEST(Options, WordsFormTheCommandTail) {
  EXPECT_EQ(parse({}).machine.command_tail, "");
  EXPECT_EQ(parse({"3"}).machine.command_tail, " 3");
  EXPECT_EQ(parse({"3", "--time=virtual", "x"}).machine.command_tail, " 3 x");
  EXPECT_EQ(parse({"--", "--time=virtual"}).machine.command_tail, " --time=virtual");
}

TEST(Options, PressesAreInMachineTime) {
  host::Settings s = parse({"--press=esc@2.5", "--press=UP@0", "--press=q@1", "--press=space@0.2"});
  ASSERT_EQ(s.presses.size(), 4u);
  EXPECT_EQ(s.presses[0].key.make, 0x01);
  EXPECT_EQ(s.presses[0].at, 2982955);  // 2.5 × 1193182
  EXPECT_TRUE(s.presses[1].key.extended);
  EXPECT_EQ(s.presses[1].key.make, 0x48);
  EXPECT_EQ(s.presses[2].key.make, 0x10);
  EXPECT_EQ(s.presses[3].key.make, 0x39);
}

TEST(Options, KeyNamesGiveSetOneMakeCodes) {
  // US layout, scan code set 1.
  struct Named {
    const char* name;
    uint8_t make;
    bool extended;
  };
  for (Named n :
       {Named{"esc", 0x01, false}, Named{"enter", 0x1C, false}, Named{"space", 0x39, false}, Named{"a", 0x1E, false},
        Named{"l", 0x26, false}, Named{"m", 0x32, false}, Named{"p", 0x19, false}, Named{"z", 0x2C, false},
        Named{"down", 0x50, true}, Named{"left", 0x4B, true}, Named{"right", 0x4D, true}}) {
    auto key = pc::key_by_name(n.name);
    ASSERT_TRUE(key) << n.name;
    EXPECT_EQ(key->make, n.make) << n.name;
    EXPECT_EQ(key->extended, n.extended) << n.name;
  }
  EXPECT_FALSE(pc::key_by_name("f1"));
  EXPECT_FALSE(pc::key_by_name("1"));
}

TEST(Options, TheViewersOptionsStoreTheirValues) {
  host::Settings d = parse({});
  EXPECT_EQ(d.console, host::ConsoleOutput::usual);
  EXPECT_EQ(d.frame, host::Frame::page);
  EXPECT_EQ(d.afterglow_ms, 0);
  EXPECT_FALSE(d.exit_at_end);
  EXPECT_FALSE(d.paused);
  struct Case {
    const char* word;
    host::ConsoleOutput console;
  };
  for (Case c : {Case{"--console=window", host::ConsoleOutput::window},
                 Case{"--console=terminal", host::ConsoleOutput::terminal},
                 Case{"--console=both", host::ConsoleOutput::both}, Case{"--console=none", host::ConsoleOutput::none}})
    EXPECT_EQ(parse({c.word}).console, c.console) << c.word;
  host::Settings s = parse({"--frame=picture", "--afterglow=250", "--exit-at-end", "--paused"});
  EXPECT_EQ(s.frame, host::Frame::picture);
  EXPECT_EQ(s.afterglow_ms, 250);
  EXPECT_TRUE(s.exit_at_end);
  EXPECT_TRUE(s.paused);
}

class BadCommandLine : public testing::TestWithParam<const char*> {};

TEST_P(BadCommandLine, IsAUsageError) { EXPECT_THROW(parse({GetParam()}), host::UsageError); }

INSTANTIATE_TEST_SUITE_P(Words, BadCommandLine,
                         testing::Values("--frobnicate", "--machine=mem_kb=lots", "--machine=mem_kb=70000",
                                         "--machine=mem_kb=", "--machine=speed=9", "--machine=cpu=386",
                                         "--machine=fpu=2", "--machine=windows=3.1.1", "--machine=dsp=300",
                                         "--machine=sb_port=xyz", "--time=fast", "--time", "--fps=0", "--fps=60x",
                                         "--press=esc", "--press=f1@1", "--press=esc@-1", "--press=esc@soon",
                                         "--help=me", "--console-dump=", "--display=tv", "--console=tv", "--console",
                                         "--frame=all", "--afterglow=-1", "--afterglow=5001", "--afterglow=1s",
                                         "--exit-at-end=1", "--paused=yes"));

TEST(Options, ExploreTakesASceneACameraAndAPause) {
  EXPECT_EQ(parse({}).explore, 0);
  EXPECT_EQ(parse({"--explore"}).explore, 1);
  host::Settings s = parse({"--explore=38", "--camera=-5,10,2147483647,0,36000,9000", "--paused"});
  EXPECT_EQ(s.explore, 38);
  ASSERT_TRUE(s.camera);
  EXPECT_EQ(*s.camera, (std::array<int32_t, 6>{-5, 10, 2147483647, 0, 36000, 9000}));
  EXPECT_TRUE(s.paused);
  const std::vector<std::vector<std::string>> bad = {
      {"--explore=0"},
      {"--explore=39"},
      {"--explore=x"},
      {"--explore", "--camera=1,2,3,4,5"},
      {"--explore", "--camera=1,2,3,4,5,6,7"},
      {"--explore", "--camera=1,,3,0,0,0"},
      {"--explore", "--camera=1,2,3,0,0,36001"},
      {"--explore", "--camera=1,2,3,-1,0,0"},
      {"--explore", "--camera=2147483648,0,0,0,0,0"},
      {"--camera=0,0,0,0,0,0"},  // nothing to point it at in the show
      {"--explore", "--trace=t.txt"},
      {"--explore", "--contact-sheet=s.png"},
      {"--paused=1"},
  };
  for (const auto& words : bad) EXPECT_THROW(parse(words), host::UsageError) << words.back();
}

TEST(Options, HelpListsEveryOption) {
  std::string help = host::help_text();
  for (const host::Option& o : host::options())
    EXPECT_NE(help.find("--" + std::string(o.name)), std::string::npos) << o.name;
  // And every key the window keeps for itself, which the man page takes from here.
  for (const host::HostKey& k : host::host_keys())
    EXPECT_NE(help.find(std::string(k.label)), std::string::npos) << k.label;
}

// ---- The program -------------------------------------------------------------

TEST(Program, BadOptionsGetOneLineAndStatus64) {
  for (const char* word : {"--frobnicate", "--machine=mem_kb=lots"}) {
    ProgramRun run = run_vorn_raw({word});
    EXPECT_EQ(run.status, 64) << word;
    EXPECT_EQ(run.out, "") << word;
    ASSERT_FALSE(run.err.empty()) << word;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

TEST(Program, HelpAndVersion) {
  ProgramRun help = run_vorn_raw({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--machine=KEY=VALUE"), std::string::npos);
  ProgramRun version = run_vorn_raw({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vorn ", 0), 0u);
}

fs::path dump_path(const char* name) {
  return fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()) + ".txt");
}

TEST(Program, ConsoleDumpHoldsTheWholeReport) {
  fs::path dump = dump_path("vorn_dump");
  // Escape a few times, so that one of them falls on a test of the show.
  ProgramRun run = run_vorn(
      {"--console-dump=" + dump.string(), "--press=esc@2", "--press=esc@5", "--press=esc@10", "--press=esc@20"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string text = read_file(dump);
  fs::remove(dump);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "░░░░░▒▒▒▒▒▓▓▓▓▓ TARQ: Vorn - real-time 3D on the monochrome page ▓▓▓▓▓▒▒▒▒▒░░░░░");
  for (const char* line :
       {"Vorn_System: Pentium CPU detected. FPU available.", "Vorn_System: Installing Timerhandlers.",
        "             Timer    [√]. Setting Timer to 256 Hz.", "TARQ: Initiation complete.",
        "Vorn_System: Uninstalling: Timer[√]; Sound[√]; Keyboard[√].", "Vorn_Memory: DPMI cleared. Ready for OutJump."})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  for (const std::string& l : lines) {
    size_t columns = 0;
    for (unsigned char c : l) columns += (c & 0xC0) != 0x80;  // code points
    EXPECT_LE(columns, 80u) << l;
  }
}

TEST(Program, FatalCheckEndsWithStatusOne) {
  fs::path dump = dump_path("vorn_fatal");
  ProgramRun run = run_vorn({"--console-dump=" + dump.string(), "--machine=mem_kb=5999"});
  EXPECT_EQ(run.status, 1);
  std::string text = read_file(dump);
  fs::remove(dump);
  EXPECT_NE(text.find("\n             Not enoght memory. You need 6000 KB DPMI.\n\nVorn_System: Uninstalling:"),
            std::string::npos)
      << text;
  // The terminal mirror shows the same report on standard output.
  EXPECT_NE(run.out.find("Not enoght memory."), std::string::npos);
}

}  // namespace
