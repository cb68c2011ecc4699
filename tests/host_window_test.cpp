// The window: keys as set-1 scan codes, and under a virtual X server the
// picture on the screen and the keys that reach the show.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "grafik/hrc.h"
#include "host/capture.h"
#include "host/child_process.h"
#include "host/console_font.h"
#include "host/console_view.h"
#include "host/png.h"
#include "host/window.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "support/run_command.h"
#include "system/ports.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(DisplayKeys, SdlKeysBecomeSetOneScanCodes) {
  // Make and break bytes of the PC/AT keyboard in scan code set 1.
  struct Case {
    SDL_Scancode key;
    Bytes make, brk;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_1, {0x02}, {0x82}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    auto code = host::scan_code_for(c.key);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(host::key_bytes(*code, true), c.make);
    EXPECT_EQ(host::key_bytes(*code, false), c.brk);
  }
  EXPECT_FALSE(host::scan_code_for(SDL_SCANCODE_F11)) << "the host's full-screen key";
  EXPECT_FALSE(host::scan_code_for(SDL_SCANCODE_AUDIOPLAY)) << "not on the keyboard of the time";
}

TEST(DisplaySize, TheWindowFitsTheDesktopAtFourToThree) {
  struct Case {
    int w, h;
    host::Size size;
  };
  const Case cases[] = {
      {1920, 1080, {960, 720}},                           // capped at today's size
      {1024, 768, {920, 690}},                            // 90 % of it
      {800, 600, {720, 540}},   {1280, 400, {480, 360}},  // a wide, low area: its height decides
      {600, 1000, {540, 405}},                            // a tall, narrow one: its width decides
      {100, 100, {320, 240}},                             // never below 320 x 240
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    host::Size s = host::window_size(c.w, c.h);
    EXPECT_EQ(s, c.size);
    EXPECT_EQ(s.width * 3, s.height * 4);
  }
}

TEST(DisplayPages, TheReaderTakesOnlyWholePagesNewestFirst) {
  // Each page the writer publishes holds its number in every word; the
  // reader must never see two numbers in one page, nor an older page after
  // a newer one.
  constexpr size_t kWords = 8192;
  constexpr uint32_t kPages = 3000;
  host::TripleBuffer pages(kWords * 4);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint32_t k = 1; k <= kPages; ++k) {
      uint32_t* words = reinterpret_cast<uint32_t*>(pages.back());
      std::fill(words, words + kWords, k);
      pages.publish();
    }
    done = true;
  });
  uint32_t last = 0;
  int taken = 0, torn = 0, older = 0;
  for (;;) {
    bool finished = done.load();
    if (const uint8_t* p = pages.take()) {
      const uint32_t* words = reinterpret_cast<const uint32_t*>(p);
      ++taken;
      if (std::count(words, words + kWords, words[0]) != static_cast<long>(kWords)) ++torn;
      if (words[0] < last) ++older;
      last = words[0];
    } else if (finished) {
      break;
    }
  }
  writer.join();
  EXPECT_GT(taken, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(older, 0);
  EXPECT_EQ(last, kPages) << "the last page published is taken";
  EXPECT_EQ(pages.take(), nullptr) << "nothing new after it";
}

// A virtual X server of our own for one test.
class VirtualScreen {
 public:
  static constexpr const char* kSize = "1024x768";

  VirtualScreen() {
    auto xvfb = host::find_program("Xvfb");
    if (!xvfb) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to the server
    server_.emplace(test_support::Command{{xvfb->string(), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                           std::string(kSize) + "x24", "-nolisten", "tcp"},
                                          {},
                                          {},
                                          test_support::Output::discard});
    ::close(fds[1]);
    // The server writes its display number and a line end when it takes
    // connections, perhaps in two writes; the pipe stays open while it runs,
    // as a write into a closed pipe stops the server.
    number_pipe_ = fds[0];
    std::string number;
    pollfd p{number_pipe_, POLLIN, 0};
    char c = 0;
    while (server_->started() && ::poll(&p, 1, 10000) == 1 && ::read(number_pipe_, &c, 1) == 1 && c != '\n')
      number += c;
    if (c == '\n' && !number.empty()) display_ = ":" + number;
    if (!display_.empty()) {
      const char* old = std::getenv("DISPLAY");
      old_display_ = old ? old : "";
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~VirtualScreen() {
    if (!display_.empty()) {
      if (old_display_.empty())
        ::unsetenv("DISPLAY");
      else
        ::setenv("DISPLAY", old_display_.c_str(), 1);
    }
    if (server_) server_->signal(SIGTERM);
    server_.reset();
    if (number_pipe_ >= 0) ::close(number_pipe_);
  }
  bool running() const { return !display_.empty(); }

  // A screenshot of the whole X screen, through ffmpeg's X11 grabber.
  host::PngImage screenshot(const fs::path& file) {
    host::ChildProcess grab(*host::find_program("ffmpeg"),
                            {"-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", kSize, "-i",
                             display_, "-frames:v", "1", file.string()},
                            false);
    EXPECT_EQ(grab.wait(), 0);
    return host::read_png(file);
  }

 private:
  std::optional<test_support::Process> server_;
  int number_pipe_ = -1;
  std::string display_, old_display_;
};

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

const uint8_t* rgb_at(const host::PngImage& shot, int x, int y) {
  return &shot.pixels[(static_cast<size_t>(y) * shot.width + x) * 3];
}

// Where the screen glows green.
Box green_area(const host::PngImage& shot) {
  Box b;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = rgb_at(shot, x, y);
      if (p[1] > 128 && p[0] < 128) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
    }
  return b;
}

// Where the overlay's light grey ink is, from row `from_y` down (the X
// server's pointer sits in the middle of the screen).
Box ink_area(const host::PngImage& shot, int from_y) {
  Box b;
  for (int y = from_y; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = rgb_at(shot, x, y);
      if (p[0] > 192 && p[1] > 192 && p[2] > 192) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
    }
  return b;
}

Bytes g_keys;
void take_key() {
  g_keys.push_back(vorn::inp(0x60));
  uint8_t b = vorn::inp(0x61);
  vorn::outp(0x61, b | 0x80);
  vorn::outp(0x61, b);
  vorn::outp(0x20, 0x20);
}

// Lets the presenter's next refresh come round and take its events; the
// show's side feeds their bytes at the next delivery point and the
// keyboard's interrupts follow at the one after.
void let_window_poll(pc::Machine& m) {
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  m.delivery_point();
  m.delivery_point();
}

// On a loaded machine a refresh or the X server can lag behind: poll until
// what the test waits for has come, for at most a few seconds.
template <typename Done>
void let_window_poll_until(pc::Machine& m, Done done) {
  for (int i = 0; i < 100 && !done(); ++i) let_window_poll(m);
}

void push_key(SDL_Scancode key, bool down, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = key;
  e.key.keysym.mod = mod;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// The X, D-Bus and GL libraries under SDL keep some allocations for the
// life of the process; the leak checker is told to leave what they make
// while a window test runs.
struct SystemLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
  SystemLibraryAllocations() { __lsan_disable(); }
  ~SystemLibraryAllocations() { __lsan_enable(); }
#endif
};

class DisplayWindow : public ::testing::Test {
 protected:
  SystemLibraryAllocations leave_system_libraries_;
  void SetUp() override {
    if (!host::find_program("Xvfb") || !host::find_program("ffmpeg"))
      GTEST_SKIP() << "Xvfb or ffmpeg is not installed: no window test";
    screen_ = std::make_unique<VirtualScreen>();
    if (!screen_->running()) GTEST_SKIP() << "Xvfb did not start";
    dir_ = fs::temp_directory_path() / ("vorn_display_window_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::unique_ptr<VirtualScreen> screen_;
  fs::path dir_;
};

TEST_F(DisplayWindow, ShowsTheWholePageAtFourToThreeInGreen) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  auto window = host::Window::open(m, host::Phosphor::green);
  ASSERT_TRUE(window);
  // The left half of every page row lit: 360 of 720 columns, all 348 rows.
  uint8_t* page = m.real(0xB0000);
  for (int y = 0; y < 348; ++y) std::memset(page + 8192 * (y % 4) + 90 * (y / 4), 0xFF, 45);
  vorn::inithrc();
  // The window fits 90 % of the 1024 x 768 screen: 920 x 690.
  const host::Size size = host::window_size(1024, 768);
  // Hand on the page until the X server shows it (it may lag on a busy machine).
  host::PngImage shot;
  Box lit;
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    m.delivery_point();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    shot = screen_->screenshot(dir_ / "graphics.png");
    lit = green_area(shot);
    if (std::abs(lit.width() - size.width / 2) <= 3 && std::abs(lit.height() - size.height) <= 3) break;
  }
  // Half the width of the 4:3 picture, its full height.
  EXPECT_NEAR(lit.width(), size.width / 2, 3);
  EXPECT_NEAR(lit.height(), size.height, 3);
  EXPECT_EQ(lit.left, (1024 - size.width) / 2) << "centred";
  ASSERT_GT(lit.width(), 0);
  const uint8_t* middle = rgb_at(shot, lit.left + lit.width() / 2, lit.top + lit.height() / 2);
  EXPECT_EQ((Bytes{middle[0], middle[1], middle[2]}), (Bytes{0x33, 0xFF, 0x33}));
  const uint8_t* right = rgb_at(shot, lit.left + lit.width() * 3 / 2, lit.top + lit.height() / 2);
  EXPECT_EQ((Bytes{right[0], right[1], right[2]}), (Bytes{0, 0, 0}));

  vorn::closehrc();
  Box dark;
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    m.delivery_point();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    dark = green_area(screen_->screenshot(dir_ / "text.png"));
    if (dark.right == -1) break;
  }
  EXPECT_EQ(dark.right, -1) << "text mode shows nothing";
}

TEST_F(DisplayWindow, KeysReachTheShowAndTheHostKeepsItsOwn) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  m.set_vector(0x09, {take_key, 0});
  auto window = host::Window::open(m, host::Phosphor::amber);
  ASSERT_TRUE(window);
  g_keys.clear();

  push_key(SDL_SCANCODE_A, true);
  push_key(SDL_SCANCODE_A, false);
  push_key(SDL_SCANCODE_LEFT, true);
  let_window_poll_until(m, [] { return g_keys.size() >= 4; });
  EXPECT_EQ(g_keys, (Bytes{0x1E, 0x9E, 0xE0, 0x4B}));

  g_keys.clear();
  bool before = window->fullscreen();
  push_key(SDL_SCANCODE_F11, true);
  push_key(SDL_SCANCODE_F11, true);  // the key's own repeat toggles nothing more
  push_key(SDL_SCANCODE_F11, false);
  let_window_poll_until(m, [&] { return window->fullscreen() != before; });
  EXPECT_NE(window->fullscreen(), before);
  push_key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  push_key(SDL_SCANCODE_RETURN, false, KMOD_LALT);
  let_window_poll_until(m, [&] { return window->fullscreen() == before; });
  EXPECT_EQ(window->fullscreen(), before);
  EXPECT_EQ(g_keys, Bytes{}) << "full-screen keys stay with the host";

  // Closing the window is Escape pressed and held: its make code again and
  // again, no other key's byte in between, until the show has ended.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  let_window_poll_until(m, [] { return !g_keys.empty(); });
  push_key(SDL_SCANCODE_B, true);
  m.wait_ms(300);
  ASSERT_GE(g_keys.size(), 5u);
  EXPECT_EQ(g_keys, Bytes(g_keys.size(), 0x01));
  // A show that has not looked for Escape within the grace is ended for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(host::EndRequest::kGraceMs));
  try {
    m.wait_ms(1);
    ADD_FAILURE() << "the show was not ended";
  } catch (const pc::ProcessExit& e) {
    EXPECT_EQ(e.status, 0);
  }
}

// PageDown, PageUp and Home go to the chapter handler on the show's thread,
// once a press (not on the key's repeat), and never to the keyboard.
TEST_F(DisplayWindow, ChapterKeysGoToTheHandlerNotTheShow) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  m.set_vector(0x09, {take_key, 0});
  auto window = host::Window::open(m, host::Phosphor::green);
  ASSERT_TRUE(window);
  g_keys.clear();
  std::vector<host::ChapterKey> chapters;
  window->on_chapter_key([&](host::ChapterKey key) { chapters.push_back(key); });

  push_key(SDL_SCANCODE_PAGEDOWN, true);
  let_window_poll_until(m, [&] { return chapters.size() >= 1; });
  push_key(SDL_SCANCODE_PAGEDOWN, true);  // repeat
  push_key(SDL_SCANCODE_PAGEDOWN, false);
  push_key(SDL_SCANCODE_PAGEUP, true);
  push_key(SDL_SCANCODE_PAGEUP, false);
  let_window_poll_until(m, [&] { return chapters.size() >= 2; });
  push_key(SDL_SCANCODE_HOME, true);
  push_key(SDL_SCANCODE_HOME, false);
  push_key(SDL_SCANCODE_A, true);  // a key of the show's, after them
  let_window_poll_until(m, [&] { return chapters.size() >= 3 && !g_keys.empty(); });
  EXPECT_EQ(chapters, (std::vector<host::ChapterKey>{host::ChapterKey::next, host::ChapterKey::previous,
                                                     host::ChapterKey::first}));
  EXPECT_EQ(g_keys, Bytes{0x1E}) << "only the show's own key reaches the keyboard";

  // The row's line, in the overlay's light ink along the bottom of the
  // monitor, over a dark page.
  window->show_line(host::chapter_line("4.1"));
  const host::Size size = host::window_size(1024, 768);
  const int left = (1024 - size.width) / 2, top = (768 - size.height) / 2;
  Box line;
  for (int attempt = 0; attempt < 20 && line.right < 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    line = ink_area(screen_->screenshot(dir_ / "line.png"), top + size.height * 3 / 4);
  }
  ASSERT_GE(line.right, 0) << "the line shows";
  EXPECT_GE(line.left, left);
  EXPECT_GT(line.bottom, top + size.height * 9 / 10);
  EXPECT_LT(line.right, left + size.width / 2);
  EXPECT_LE(line.bottom, top + size.height);
}

}  // namespace

namespace {

TEST(DisplayProgramWindow, AnUnreachableDisplayIsNoDisplay) {
  // A display number no server answers on: SDL must not fall back to an
  // invisible driver, nor complain on standard error.
  std::string display = ":987";
  if (fs::exists("/tmp/.X11-unix/X987")) GTEST_SKIP() << "a server runs on " << display;
  auto r = test_support::run_captured(
      {VORN_PROGRAM, "--time=virtual", "--press=esc@5"}, VORN_BINARY_DIR,
      {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"XDG_RUNTIME_DIR", ""}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err, "vorn: no display available (no X server answers on DISPLAY=:987); running without a window\n");
  EXPECT_NE(r.out.find("Thanks for watching"), std::string::npos);
}

TEST(DisplayProgramWindow, AWindowlessVideoDriverIsNoDisplay) {
  auto r = test_support::run_captured({VORN_PROGRAM, "--time=virtual", "--press=esc@5"}, VORN_BINARY_DIR,
                                      {{"SDL_VIDEODRIVER", "offscreen"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "vorn: no display available (the video driver offscreen shows no window); running without a "
            "window\n");
}

// Real-time figures of a sanitizer's build (several times slower) say
// nothing of the program's pacing: such runs only look for what the
// sanitizer reports.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

// What VORN_WINDOW_LOG holds after a run.
struct WindowLog {
  int refresh_hz = 0;
  std::vector<int64_t> presents;
  std::vector<int> new_pictures;  // beside each present: whether it showed a new picture of the monitor
  struct Pause {
    int64_t host_ns, machine_ms, sound_bytes, frames;
  };
  std::vector<Pause> pauses, resumes;
  int64_t halves_played_again = -1;
  int64_t frames_counted = -1, machine_ms = -1;
};

WindowLog read_window_log(const fs::path& path) {
  WindowLog log;
  std::ifstream in(path);
  for (std::string word; in >> word;) {
    if (word == "refresh_hz")
      in >> log.refresh_hz;
    else if (word == "present")
      log.presents.push_back(0), log.new_pictures.push_back(0), in >> log.presents.back() >> log.new_pictures.back();
    else if (word == "pause" || word == "resume") {
      WindowLog::Pause p{};
      in >> p.host_ns >> p.machine_ms >> p.sound_bytes >> p.frames;
      (word == "pause" ? log.pauses : log.resumes).push_back(p);
    } else if (word == "halves_played_again")
      in >> log.halves_played_again;
    else if (word == "frames_counted")
      in >> log.frames_counted;
    else if (word == "machine_ms")
      in >> log.machine_ms;
  }
  return log;
}

// The frame rate the show reports at its end ("Blast up to N fps").
int blast_fps(const std::string& out) {
  size_t at = out.find("Blast up to ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 12);
}

// The machine's load over the last minute, per core.
double load_per_core() {
  double load[1] = {0};
  if (::getloadavg(load, 1) != 1) return 0;
  return load[0] / std::max(1u, std::thread::hardware_concurrency());
}

// A minute of the show in real time in a window, with an audio device that
// pulls the card's bytes at its own pace as a real one does (SDL's dummy
// driver): every refresh a present, and no half of the card's ring played
// twice. Runs alone (tests/serial_tests.cmake): the show draws flat out on
// one core, the presenter and the X server need others, and Mesa's
// software GL is held to two threads of its own. On a machine loaded by
// others beyond twice its cores no thread is sure of its turn within the
// 23 ms a half of the ring lasts: the figures are then only reported.
TEST_F(DisplayWindow, PacingAMinuteInRealTime) {
  const fs::path log_path = dir_ / "window.log";
  auto r = test_support::run_captured(
      {VORN_PROGRAM, "--press=esc@60", "--exit-at-end", "--console=both"}, VORN_BINARY_DIR,
      {{"VORN_WINDOW_LOG", log_path.string()}, {"SDL_AUDIODRIVER", "dummy"}, {"LP_NUM_THREADS", "2"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  WindowLog log = read_window_log(log_path);
  ASSERT_GT(log.refresh_hz, 0);
  if (!kTimed) return;

  const double period_ms = 1000.0 / log.refresh_hz;
  std::vector<double> intervals;
  for (size_t i = 1; i < log.presents.size(); ++i) intervals.push_back((log.presents[i] - log.presents[i - 1]) / 1e6);
  ASSERT_GT(intervals.size(), 50u * 60);
  std::sort(intervals.begin(), intervals.end());
  double median = intervals[intervals.size() / 2], longest = intervals.back();
  std::printf(
      "window: %d Hz, %zu presents, interval median %.2f ms, longest %.2f ms; show %d fps; %lld halves "
      "played again\n",
      log.refresh_hz, log.presents.size(), median, longest, blast_fps(r.out),
      static_cast<long long>(log.halves_played_again));
  EXPECT_NEAR(median, period_ms, period_ms / 10);
  if (double load = load_per_core(); load > 2.0)
    GTEST_SKIP() << "the machine runs " << load << " threads a core: longest interval and late refills not judged";
  EXPECT_LE(longest, 2 * period_ms) << "a refresh was missed by more than one";
  EXPECT_EQ(log.halves_played_again, 0) << "refills of the card's ring came late";
}

// --max-fps holds the frames back in real time, with the window open and
// the card's refills still on time.
TEST_F(DisplayWindow, MaxFpsCapsTheFramesOfRealTime) {
  const fs::path log_path = dir_ / "window.log";
  auto r = test_support::run_captured({VORN_PROGRAM, "--press=esc@5", "--max-fps=50", "--exit-at-end"}, VORN_BINARY_DIR,
                                      {{"VORN_WINDOW_LOG", log_path.string()}, {"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  WindowLog log = read_window_log(log_path);
  ASSERT_GT(log.machine_ms, 4000);
  EXPECT_GT(log.frames_counted, 10);
  EXPECT_LE(log.frames_counted, 50 * log.machine_ms / 1000 + 1);
  if (kTimed) {
    EXPECT_EQ(log.halves_played_again, 0);
  }
}

// Virtual time keeps its own frame period and ignores the cap: a cap of one
// frame a second would otherwise hold this run for minutes.
TEST(DisplayProgramWindow, MaxFpsLeavesVirtualTimeAlone) {
  auto r = test_support::run_captured(
      {VORN_PROGRAM, "--display=none", "--time=virtual", "--press=esc@4", "--max-fps=1"}, VORN_BINARY_DIR);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(blast_fps(r.out), 1);
}

TEST_F(DisplayWindow, ColourViewShowsTheVgaPictureAtFourToThreeWithSharpPixels) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  config.view = pc::View::colour;
  pc::Machine m(config);
  auto window = host::Window::open(m, host::Phosphor::green);
  ASSERT_TRUE(window);
  // Columns of red and blue by turns: a blurred stretch would mix them.
  vorn::outp(0x3C8, 1);
  for (uint8_t v : {63, 0, 0, 0, 0, 63}) vorn::outp(0x3C9, v);
  for (int i = 0; i < 64000; ++i) m.real(0xA0000)[i] = static_cast<uint8_t>(1 + i % 2);
  // The window fits 90 % of the 1024 x 768 screen: 920 x 690.
  const host::Size size = host::window_size(1024, 768);
  host::PngImage shot;
  Box box;
  auto pure = [&](int x, int y) {
    const uint8_t* p = rgb_at(shot, x, y);
    return p[1] == 0 && ((p[0] == 255 && p[2] == 0) || (p[0] == 0 && p[2] == 255));
  };
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    m.delivery_point();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    shot = screen_->screenshot(dir_ / "colour.png");
    box = {};
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t* p = rgb_at(shot, x, y);
        if (p[0] > 128 || p[2] > 128) {
          box.left = std::min(box.left, x), box.right = std::max(box.right, x);
          box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
      }
    if (std::abs(box.width() - size.width) <= 3 && std::abs(box.height() - size.height) <= 3) break;
  }
  EXPECT_NEAR(box.width(), size.width, 3);
  EXPECT_NEAR(box.height(), size.height, 3);
  // Nearly three window columns a picture column (920 / 320): at most the
  // one column at each edge may mix the two colours, so three in four are
  // pure; a smooth stretch of the 320 columns mixes most of them.
  int y = box.top + box.height() / 2, shown = 0;
  for (int x = box.left; x <= box.right; ++x) shown += pure(x, y);
  EXPECT_GE(shown, box.width() * 3 / 4);
}

// A display that goes away mid-show ends it as closing the window does:
// the show's own ending, one line, a whole recording and nothing left beside it.
TEST_F(DisplayWindow, ALostConnectionEndsTheShowWithTheRecordingWhole) {
  const fs::path video = dir_ / "show.mp4";
  // The closing lines on standard output as well, to see the show's own ending.
  test_support::Process run({{VORN_PROGRAM, "--audio=none", "--console=both", "--fps=10", "--record=" + video.string()},
                             VORN_BINARY_DIR,
                             {},
                             test_support::Output::keep});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  screen_.reset();  // the X server goes
  const test_support::Finished r = run.wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vorn: the connection to the display was lost"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Thanks for watching"), std::string::npos) << r.out;
  const test_support::Finished decoded = test_support::run_captured(
      {host::find_program("ffmpeg")->string(), "-v", "error", "-i", video.string(), "-f", "null", "-"},
      fs::temp_directory_path());
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.err, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "the video alone";
}

}  // namespace

namespace {

// Keys typed on the virtual X server's keyboard, as a hand would type them,
// through the server's XTEST extension. The libraries are loaded at run
// time, so that the tests need no X headers.
class XKeyboard {
 public:
  static constexpr unsigned long kPause = 0xFF13, kSpace = 0x20;  // keysyms

  XKeyboard() {
    x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) return;
    open_ = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<int (*)(void*)>(::dlsym(x11_, "XCloseDisplay"));
    flush_ = reinterpret_cast<int (*)(void*)>(::dlsym(x11_, "XFlush"));
    keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(::dlsym(x11_, "XKeysymToKeycode"));
    fake_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(::dlsym(xtst_, "XTestFakeKeyEvent"));
    if (open_ && close_ && flush_ && keycode_ && fake_) display_ = open_(nullptr);  // $DISPLAY
  }
  ~XKeyboard() {
    if (display_) close_(display_);
    if (xtst_) ::dlclose(xtst_);
    if (x11_) ::dlclose(x11_);
  }
  bool ready() const { return display_ != nullptr; }
  // Pressed and let go 50 ms later; false when the server has no such key.
  bool tap(unsigned long keysym) {
    unsigned code = keycode_(display_, keysym);
    if (code == 0) return false;
    fake_(display_, code, 1, 0);
    flush_(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake_(display_, code, 0, 0);
    flush_(display_);
    return true;
  }

 private:
  void *x11_ = nullptr, *xtst_ = nullptr, *display_ = nullptr;
  void* (*open_)(const char*) = nullptr;
  int (*close_)(void*) = nullptr;
  int (*flush_)(void*) = nullptr;
  unsigned char (*keycode_)(void*, unsigned long) = nullptr;
  int (*fake_)(void*, unsigned, int, unsigned long) = nullptr;
};

bool shows_text(const host::PngImage& shot, std::string_view text, host::Rgb ink, host::Rgb paper, int lines);

// Whether the screenshot shows `text` in the console's font at its size,
// in `ink` on `paper`, anywhere: a 50-row screen's glyphs as they are, a
// 25-row one's with each line twice.
bool shows_text(const host::PngImage& shot, std::string_view text, host::Rgb ink, host::Rgb paper) {
  for (int lines : {1, 2})
    if (shows_text(shot, text, ink, paper, lines)) return true;
  return false;
}

bool shows_text(const host::PngImage& shot, std::string_view text, host::Rgb ink, host::Rgb paper, int lines) {
  const int w = static_cast<int>(text.size()) * 8, h = 8 * lines;
  auto matches_at = [&](int left, int top) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool on = host::console_glyph(static_cast<uint8_t>(text[x / 8]))[y / lines] & (0x80 >> (x % 8));
        const host::Rgb want = on ? ink : paper;
        const uint8_t* p = rgb_at(shot, left + x, top + y);
        if (p[0] != want.r || p[1] != want.g || p[2] != want.b) return false;
      }
    return true;
  };
  for (int top = 0; top + h <= shot.height; ++top)
    for (int left = 0; left + w <= shot.width; ++left)
      if (matches_at(left, top)) return true;
  return false;
}

// The program under the virtual screen, its output kept.
test_support::Process start_vorn(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), VORN_PROGRAM);
  return test_support::Process({args, VORN_BINARY_DIR, env, test_support::Output::keep});
}

// With standard output not a terminal, the report is read in the window as
// it is written, in the console's colours, and after the show the closing
// lines stay there until a key is pressed. Real time: the show's first
// second is its start-up report.
TEST_F(DisplayWindow, TheConsoleShowsTheReportAndAfterTheShowTheClosingLines) {
  XKeyboard keys;
  if (!keys.ready()) GTEST_SKIP() << "no XTEST on the virtual screen: no key to leave the window with";
  const host::Rgb white = host::text_colour(15), blue = host::text_colour(1), grey = host::text_colour(7);
  const auto began = std::chrono::steady_clock::now();
  test_support::Process vorn = start_vorn({"--audio=none", "--press=esc@3", "--console=window"});
  // The title line, white on blue, at 1 s (a little later on a loaded machine).
  std::this_thread::sleep_until(began + std::chrono::seconds(1));
  bool title = false;
  for (int attempt = 0; attempt < 10 && !title; ++attempt) {
    title = shows_text(screen_->screenshot(dir_ / "report.png"), "TARQ: Vorn - real-time 3D", white, blue);
    if (!title) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(title) << "the report's title in the window";
  // The show ends at 3 s of machine time; its closing lines stay.
  std::this_thread::sleep_until(began + std::chrono::seconds(4));
  bool closing = false;
  for (int attempt = 0; attempt < 20 && !closing; ++attempt) {
    closing = shows_text(screen_->screenshot(dir_ / "end.png"), "Thanks for watching.", grey, {0, 0, 0});
    if (!closing) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(closing) << "the closing lines in the window";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(shows_text(screen_->screenshot(dir_ / "still.png"), "Thanks for watching.", grey, {0, 0, 0}))
      << "the window stays until a key";
  EXPECT_TRUE(keys.tap(XKeyboard::kSpace));
  test_support::Finished r = vorn.wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "the console in the window only";
}

// Virtual time never waits for the viewer, with the window or without.
TEST_F(DisplayWindow, VirtualTimeLeavesTheWindowAtTheEnd) {
  auto r = test_support::run_captured({VORN_PROGRAM, "--time=virtual", "--press=esc@3"}, VORN_BINARY_DIR);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Three seconds of pause in the middle of the music: the machine's time,
// its frames and the card's sound bytes stand still, the window presents on
// without a new picture, and the show's Escape at 6 s of machine time still
// ends it there, three seconds later in the host's time.
TEST_F(DisplayWindow, PauseStopsTheMachinesTimeItsPicturesAndItsSound) {
  XKeyboard keys;
  if (!keys.ready()) GTEST_SKIP() << "no XTEST on the virtual screen";
  const fs::path log_path = dir_ / "window.log";
  test_support::Process vorn = start_vorn({"--press=esc@6", "--exit-at-end"},
                                          {{"VORN_WINDOW_LOG", log_path.string()}, {"SDL_AUDIODRIVER", "dummy"}});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(keys.tap(XKeyboard::kPause));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  keys.tap(XKeyboard::kSpace);
  test_support::Finished r = vorn.wait();
  ASSERT_EQ(r.status, 0) << r.err;
  WindowLog log = read_window_log(log_path);
  ASSERT_EQ(log.pauses.size(), 1u);
  ASSERT_EQ(log.resumes.size(), 1u);
  const WindowLog::Pause& p = log.pauses[0];
  const WindowLog::Pause& q = log.resumes[0];
  EXPECT_GE(q.host_ns - p.host_ns, 2'500'000'000) << "paused for about 3 s";
  EXPECT_LE(q.machine_ms - p.machine_ms, 50) << "the machine's time stood";
  EXPECT_EQ(q.frames, p.frames);
  EXPECT_GT(p.sound_bytes, 0) << "the music played before";
  EXPECT_EQ(q.sound_bytes, p.sound_bytes) << "no sound during the pause";
  int presented = 0, new_pictures = 0;
  for (size_t i = 0; i < log.presents.size(); ++i)
    if (log.presents[i] > p.host_ns + 100'000'000 && log.presents[i] < q.host_ns)
      ++presented, new_pictures += log.new_pictures[i];
  std::printf(
      "pause: %.2f s of host time; machine %lld -> %lld ms, sound bytes %lld -> %lld, frames %lld -> %lld; "
      "%d presents, %d new pictures; the show ended at machine %lld ms after %.2f s\n",
      (q.host_ns - p.host_ns) / 1e9, static_cast<long long>(p.machine_ms), static_cast<long long>(q.machine_ms),
      static_cast<long long>(p.sound_bytes), static_cast<long long>(q.sound_bytes), static_cast<long long>(p.frames),
      static_cast<long long>(q.frames), presented, new_pictures, static_cast<long long>(log.machine_ms), r.seconds);
  EXPECT_GT(presented, 60) << "the window went on presenting";
  EXPECT_EQ(new_pictures, 0) << "the window kept its picture";
  // The remaining length is unchanged: the end comes at the same machine
  // time, the pause on top of it in host time.
  EXPECT_NEAR(log.machine_ms, 6000, 1000);
  EXPECT_GE(r.seconds, 6.0 + 2.5);
}

// F12 and PrintScreen save what the monitor shows, at its own pixels, with
// their shape on the monitor; the keys never reach the show.
TEST_F(DisplayWindow, ScreenshotKeysSaveTheMonitorsPictureWithItsShape) {
  ::setenv("XDG_PICTURES_DIR", dir_.c_str(), 1);
  struct Case {
    host::Frame frame;
    SDL_Scancode key;
    int width, height;
  };
  for (Case c : {Case{host::Frame::page, SDL_SCANCODE_F12, 720, 348},
                 Case{host::Frame::picture, SDL_SCANCODE_PRINTSCREEN, 640, 200}}) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    pc::MachineConfig config;
    config.time = pc::TimeMode::virtual_;
    pc::Machine m(config);
    m.set_vector(0x09, {take_key, 0});
    auto window = host::Window::open(m, {.frame = c.frame});
    ASSERT_TRUE(window);
    g_keys.clear();
    // The left half of the page lit: page columns 0 to 359, picture columns 0 to 319.
    uint8_t* page = m.real(0xB0000);
    for (int y = 0; y < 348; ++y) std::memset(page + 8192 * (y % 4) + 90 * (y / 4), 0xFF, 45);
    vorn::inithrc();
    for (int i = 0; i < 4; ++i) let_window_poll(m);
    push_key(c.key, true);
    push_key(c.key, false);
    let_window_poll_until(m, [&] { return !window->last_screenshot().empty(); });
    ASSERT_FALSE(window->last_screenshot().empty());
    EXPECT_EQ(window->last_screenshot().parent_path(), dir_);
    host::PngImage shot = host::read_png(window->last_screenshot());
    EXPECT_EQ(shot.width, c.width);
    EXPECT_EQ(shot.height, c.height);
    EXPECT_EQ(shot.per_unit_x, 45);
    EXPECT_EQ(shot.per_unit_y, 29);
    ASSERT_EQ(shot.kind, host::PngKind::rgb);
    EXPECT_EQ((Bytes{rgb_at(shot, 10, 100), rgb_at(shot, 10, 100) + 3}), (Bytes{0x33, 0xFF, 0x33}));
    EXPECT_EQ((Bytes{rgb_at(shot, c.width - 10, 100), rgb_at(shot, c.width - 10, 100) + 3}), (Bytes{0, 0, 0}));
    EXPECT_EQ(g_keys, Bytes{}) << "the show saw nothing of the key";
  }
  ::unsetenv("XDG_PICTURES_DIR");
}

// F1 shows and hides the key list, Pause and Space pause and go on; the
// show sees none of them. (No delivery point while paused: the show's
// thread would stand there.)
TEST_F(DisplayWindow, HostKeysWorkTheWindowAndNeverReachTheShow) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  m.set_vector(0x09, {take_key, 0});
  auto window = host::Window::open(m, host::Phosphor::green);
  ASSERT_TRUE(window);
  g_keys.clear();
  auto tap_until = [&](SDL_Scancode key, auto done) {
    push_key(key, true);
    push_key(key, false);
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  EXPECT_TRUE(tap_until(SDL_SCANCODE_F1, [&] { return window->overlay().help_shown(); }));
  EXPECT_TRUE(tap_until(SDL_SCANCODE_F1, [&] { return !window->overlay().help_shown(); }));
  EXPECT_TRUE(tap_until(SDL_SCANCODE_PAUSE, [&] { return window->paused(); }));
  EXPECT_TRUE(tap_until(SDL_SCANCODE_SPACE, [&] { return !window->paused(); }));
  EXPECT_TRUE(tap_until(SDL_SCANCODE_SPACE, [&] { return window->paused(); }));
  EXPECT_TRUE(tap_until(SDL_SCANCODE_PAUSE, [&] { return !window->paused(); }));
  push_key(SDL_SCANCODE_A, true);  // a key of the show's after them, to know they have all been seen
  let_window_poll_until(m, [] { return !g_keys.empty(); });
  EXPECT_EQ(g_keys, Bytes{0x1E});
}

// With --explore the explorer's program reads the keys the viewer keeps
// for itself in the show: Space and F1 reach the machine, and the window
// neither pauses nor shows its key list. F12 is the window's screenshot, of
// the frame's part of the picture, as in the show.
TEST_F(DisplayWindow, TheExplorersKeysReachItsProgramButTheScreenshot) {
  ::setenv("XDG_PICTURES_DIR", dir_.c_str(), 1);
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  m.set_vector(0x09, {take_key, 0});
  auto window = host::Window::open(m, {.frame = host::Frame::picture, .explorer = true});
  ASSERT_TRUE(window);
  g_keys.clear();
  for (SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_F1}) {
    push_key(key, true);
    push_key(key, false);
  }
  // Two presents later the presenter has taken the events (a paused window
  // would hold the show's thread at its next delivery point).
  const size_t presented = window->presents().size();
  for (int i = 0; i < 500 && window->presents().size() < presented + 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(window->paused());
  EXPECT_FALSE(window->overlay().help_shown());
  let_window_poll_until(m, [] { return g_keys.size() >= 4; });
  EXPECT_EQ(g_keys, (Bytes{0x39, 0xB9, 0x3B, 0xBB}));

  push_key(SDL_SCANCODE_F12, true);
  push_key(SDL_SCANCODE_F12, false);
  let_window_poll_until(m, [&] { return !window->last_screenshot().empty(); });
  ASSERT_EQ(window->last_screenshot().parent_path(), dir_);
  host::PngImage shot = host::read_png(window->last_screenshot());
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 200);
  EXPECT_EQ(g_keys.size(), 4u) << "the show saw nothing of F12";
  ::unsetenv("XDG_PICTURES_DIR");
}

// With an afterglow of 1 s a pixel that goes dark is at half its brightness
// half a second of machine time later, and gone after a second.
TEST_F(DisplayWindow, AfterglowFadesAPixelOverItsTimeInMachineTime) {
  ::setenv("XDG_PICTURES_DIR", dir_.c_str(), 1);
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  auto window = host::Window::open(m, {.afterglow_ms = 1000});
  ASSERT_TRUE(window);
  uint8_t* page = m.real(0xB0000);
  std::memset(page, 0xFF, 90);  // the top row lit
  vorn::inithrc();
  for (int i = 0; i < 4; ++i) let_window_poll(m);
  std::memset(page, 0, 90);
  auto green_after = [&](int64_t ms) {
    m.wait_ms(ms);
    for (int i = 0; i < 4; ++i) let_window_poll(m);
    const fs::path before = window->last_screenshot();
    push_key(SDL_SCANCODE_F12, true);
    push_key(SDL_SCANCODE_F12, false);
    let_window_poll_until(m, [&] { return window->last_screenshot() != before; });
    host::PngImage shot = host::read_png(window->last_screenshot());
    return static_cast<int>(rgb_at(shot, 100, 0)[1]);
  };
  EXPECT_NEAR(green_after(500), 0xFF / 2, 3);
  EXPECT_EQ(green_after(600), 0);
  ::unsetenv("XDG_PICTURES_DIR");
}

}  // namespace

namespace {

// Where a chapter key leads from each place in a script of three rows.
TEST(DisplayChapters, KeysLeadToTheNextAndPreviousRowsAndTheBeginning) {
  using host::ChapterKey;
  const struct {
    ChapterKey key;
    int from, to;
  } cases[] = {
      {ChapterKey::next, -1, 0},                                // during the start-up: the first row
      {ChapterKey::next, 0, 1},     {ChapterKey::next, 2, -1},  // nothing past the last row
      {ChapterKey::previous, 2, 1}, {ChapterKey::previous, 0, -1}, {ChapterKey::previous, -1, -1},
      {ChapterKey::first, 2, 0},    {ChapterKey::first, -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::chapter_target(c.key, c.from, 3), c.to) << static_cast<int>(c.key) << " from " << c.from;
  EXPECT_EQ(host::chapter_line("4.1"), "ROW 4.1");
  EXPECT_EQ(host::chapter_line(""), "START");
}

}  // namespace
