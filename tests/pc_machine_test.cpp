#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

pc::MachineConfig virtual_time() {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  return c;
}

int g_ticks = 0;
void count_tick() { ++g_ticks; }

TEST(Machine, UserTickRunsAtPowerOnRate) {
  pc::Machine m(virtual_time());
  g_ticks = 0;
  m.set_vector(0x1C, {count_tick, 0});
  m.wait_ms(1000);
  // 1193182 / 65536 = 18.2065 ticks a second.
  EXPECT_EQ(g_ticks, 18);
}

// A run started part-way: virtual time turned real goes on from where it
// had got to, never back, and the host's clock moves it from there.
TEST(Machine, VirtualTimeTurnedRealGoesOnFromWhereItWas) {
  pc::Clock clock(pc::TimeMode::virtual_, 60);
  clock.add_ms(1'195'683);
  clock.add_frame();
  const pc::Ticks reached = clock.now();
  clock.go_real();
  EXPECT_EQ(clock.mode(), pc::TimeMode::real);
  const pc::Ticks after = clock.now();
  EXPECT_GE(after, reached);
  EXPECT_LT(after, reached + pc::ticks_for_ms(1000));
  clock.add_ms(60'000);  // no longer virtual: no effect
  usleep(20'000);
  EXPECT_GE(clock.now(), after + pc::ticks_for_ms(20));
  EXPECT_LT(clock.now(), after + pc::ticks_for_ms(60'000));
}

TEST(Machine, ReprogrammedTimerRunsAtItsDivisor) {
  pc::Machine m(virtual_time());
  g_ticks = 0;
  m.set_vector(0x1C, {count_tick, 0});
  m.cli();
  m.outp(0x43, 0x34);
  m.outp(0x40, 0xA9);
  m.outp(0x40, 0x04);
  m.sti();
  m.wait_ms(1000);
  // One tick every 1193 input ticks: 1000.15 a second.
  EXPECT_EQ(g_ticks, 1000);
}

// A device that runs one event at the time it is set to and notes it.
struct Event : pc::Timed {
  Event(char name, std::string& log) : name(name), log(log) {}
  pc::Ticks next_event() const override { return at; }
  void on_event(pc::Ticks when) override {
    log += name + std::to_string(when) + " ";
    at = kNever;
  }
  char name;
  std::string& log;
  pc::Ticks at = kNever;
};

// The events up to `until`, in the order the machine runs them.
std::string run_events(pc::Scheduler& s, std::string& log, pc::Ticks until) {
  log.clear();
  pc::Ticks at = 0;
  while (pc::Timed* device = s.next_due(until, &at)) {
    s.set_now(at);
    device->on_event(at);
  }
  s.set_now(until);
  return log;
}

// The scheduler keeps the times it was last told: an event that moved later
// without a word does not run at its old time, one that came earlier runs
// once its device says so, and ties go to the device added first.
TEST(Machine, SchedulerRunsEventsAtTheirOwnTimesInOrder) {
  pc::Scheduler s;
  std::string log;
  Event a('a', log), b('b', log);
  s.add(&a);
  s.add(&b);
  a.at = b.at = 100;
  EXPECT_EQ(run_events(s, log, 50), "");
  b.at = 40;  // earlier than it said
  s.retime(&b);
  a.at = 300;                                 // later than it said
  EXPECT_EQ(run_events(s, log, 60), "b50 ");  // fell due before the present (50): runs then
  EXPECT_EQ(run_events(s, log, 200), "");
  b.at = 250;
  s.retime(&b);
  a.at = 250;  // earlier again, and told
  s.retime(&a);
  EXPECT_EQ(run_events(s, log, 400), "a250 b250 ");
}

void no_eoi() { ++g_ticks; }

TEST(Machine, HandlerWithoutEndOfInterruptBlocksItsLine) {
  pc::Machine m(virtual_time());
  g_ticks = 0;
  m.set_vector(0x08, {no_eoi, 0});
  m.wait_ms(1000);
  EXPECT_EQ(g_ticks, 1);
  EXPECT_EQ(m.pic().in_service() & 1, 1);
}

// A paused real-time clock stands, and goes on from where it stood: the
// pause is left out of the machine's time. Virtual time has nothing to
// pause.
TEST(Machine, APausedClockStandsAndGoesOnWithoutThePause) {
  pc::Clock clock(pc::TimeMode::real, 60);
  clock.pause();
  ASSERT_TRUE(clock.paused());
  const pc::Ticks stood = clock.now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(clock.now(), stood);
  clock.resume();
  EXPECT_FALSE(clock.paused());
  const pc::Ticks after = clock.now();
  EXPECT_GE(after, stood);
  EXPECT_LT(after - stood, pc::ticks_for_ms(150)) << "the 300 ms of the pause are not counted";

  pc::Clock virtual_clock(pc::TimeMode::virtual_, 60);
  virtual_clock.pause();
  EXPECT_FALSE(virtual_clock.paused());
  virtual_clock.add_ms(5);
  EXPECT_EQ(virtual_clock.now(), pc::ticks_for_ms(5));
}

TEST(Machine, UnownedPortsReadAllOnes) {
  pc::Machine m(virtual_time());
  EXPECT_EQ(m.inp(0x2F7), 0xFF);
}

// DOS opens files by name without regard to case, below the machine's root
// only: a data set copied with upper-case names still plays, and no name
// reaches a file outside the root.
class DosFiles : public testing::Test {
 protected:
  DosFiles() : base_(std::filesystem::temp_directory_path() / ("vorn_dos_" + std::to_string(::getpid()))) {
    write("root/DATA/SCENE1.WRL", "scene");
    write("root/Data2/Text1.Raw", "text");
    write("root/sound/voices.bnk", "bank");
    write("root/tex.raw", "top");
    write("outside.txt", "outside");
  }
  ~DosFiles() override { std::filesystem::remove_all(base_); }

  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((base_ / name).parent_path());
    std::ofstream(base_ / name, std::ios::binary) << text;
  }
  // What the machine reads through the name, or nothing if it opens nothing.
  std::optional<std::string> read(const std::string& name) {
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = base_ / "root";
    pc::Machine m(c);
    const int handle = m.dos().open(name);
    if (handle < 0) return std::nullopt;
    char text[64] = {};
    const size_t got = std::fread(text, 1, sizeof text, m.dos().stream(handle));
    m.dos().close(handle);
    return std::string(text, got);
  }

  std::filesystem::path base_;
};

TEST_F(DosFiles, NamesMatchWithoutCaseAndStayBelowTheRoot) {
  struct Case {
    std::string name;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"data/scene1.wrl", "scene"},   // upper-case names on disk
      {"DATA\\SCENE1.WRL", "scene"},  // DOS's separator
      {"data2/text1.raw", "text"},    // a mixed-case folder
      {"SOUND\\Voices.BNK", "bank"},  // lower-case names on disk
      {"\\tex.raw", "top"},           // a leading separator starts at the root
      {"data/../TEX.RAW", "top"},
      {"data/missing.wrl", std::nullopt},
      {"nofolder/scene1.wrl", std::nullopt},
      {"data", std::nullopt},  // a folder is not a file
      {"", std::nullopt},
      {"../outside.txt", std::nullopt},
      {"data/../../outside.txt", std::nullopt},
      {(base_ / "outside.txt").string(), std::nullopt},  // a host path is a name below the root too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.name), c.text);
  }
}

}  // namespace
