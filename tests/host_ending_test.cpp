// Ending the show from outside: Ctrl+C at any moment ends it soon, with
// status 0, through the show's own closing lines where it looks for Escape.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/signals.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Interrupted {
  int status = -1;
  double end_after_s = 0;  // from the interrupt to the end
  std::string out;
};

// Runs the show headless in real time and interrupts it after `after`.
Interrupted interrupt_show(std::chrono::milliseconds after) {
  fs::path out = fs::temp_directory_path() / ("vorn_ending_" + std::to_string(::getpid()));
  std::vector<std::string> words = {VORN_PROGRAM, "--display=none", "--audio=none"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, VORN_BINARY_DIR);
  Interrupted r;
  pid_t pid = 0;
  if (posix_spawn(&pid, VORN_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    std::this_thread::sleep_for(after);
    ::kill(pid, SIGINT);
    auto sent = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.end_after_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(out);
  r.out.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(out);
  return r;
}

TEST(Ending, CtrlCEndsTheShowSoonAtAnyMoment) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "times of a real-time run mean nothing under a sanitizer";
#endif
  struct Case {
    const char* when;
    int after_ms;
    bool closing_lines;
  };
  const Case cases[] = {
      {"in the one-second wait after the start-up", 100, false},
      {"while a scene runs", 2500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    Interrupted r = interrupt_show(std::chrono::milliseconds(c.after_ms));
    EXPECT_EQ(r.status, 0);
    // Half a second, with some room for a loaded machine; in the wait the
    // show itself would look for Escape only about 1 s after the interrupt.
    EXPECT_LT(r.end_after_s, 0.8);
    if (c.closing_lines) {
      EXPECT_NE(r.out.find("Thanks for watching"), std::string::npos) << r.out;
    }
  }
}

TEST(Ending, AHeldKeyRepeatsUntilTheProgramEnds) {
  // The interface holds a byte until the handler takes it: repeats only come
  // while nothing waits there.
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  static std::vector<uint8_t> taken;
  static bool acknowledge = true;
  taken.clear();
  m.set_vector(0x09, {[] {
                        pc::Machine& pm = pc::machine();
                        if (!acknowledge) return pm.outp(0x20, 0x20);
                        taken.push_back(pm.inp(0x60));
                        uint8_t b = pm.inp(0x61);
                        pm.outp(0x61, b | 0x80);
                        pm.outp(0x61, b);
                        pm.outp(0x20, 0x20);
                      },
                      0});
  m.keyboard().hold({pc::scan::kUp, true});
  m.keyboard().hold({pc::scan::kEscape});  // a second hold changes nothing
  m.delivery_point();
  m.wait_ms(100);
  // Now, then each 1/30 s: four make codes after their prefix in 0.1 s.
  EXPECT_EQ(taken, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0x48, 0xE0, 0x48, 0xE0, 0x48}));
  acknowledge = false;
  taken.clear();
  m.wait_ms(1000);
  EXPECT_TRUE(m.keyboard().holding());
  EXPECT_FALSE(m.keyboard().idle()) << "a byte waits, unread";
  acknowledge = true;
}

// A signal ignored when the program starts (nohup's HUP, the INT of a
// background job started by a script) stays ignored, as the one who
// started it asked; the others end the run in order.
TEST(EndingSignals, ThoseIgnoredAtTheStartStayIgnored) {
  struct sigaction ignore {
  }, before{}, now{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  host::signals::install();
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN);
  EXPECT_NE(now.sa_handler, SIG_DFL);
  host::signals::reset();
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN) << "reset leaves it as it found it";
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
