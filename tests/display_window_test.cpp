// The window: keys as set-1 scan codes, and under a virtual X server the
// picture on the screen and the keys that reach the show.
#include <gtest/gtest.h>
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "grafik/hrc.h"
#include "system/ports.h"
#include "host/capture.h"
#include "host/png.h"
#include "host/window.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "support/run_command.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(DisplayKeys, SdlKeysBecomeSetOneScanCodes) {
  // Make and break bytes of the PC/AT keyboard in scan code set 1.
  struct Case { SDL_Scancode key; Bytes make, brk; };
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
    while (server_->started() && ::poll(&p, 1, 10000) == 1 && ::read(number_pipe_, &c, 1) == 1 && c != '\n') number += c;
    if (c == '\n' && !number.empty()) display_ = ":" + number;
    if (!display_.empty()) {
      const char* old = std::getenv("DISPLAY");
      old_display_ = old ? old : "";
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~VirtualScreen() {
    if (!display_.empty()) {
      if (old_display_.empty()) ::unsetenv("DISPLAY");
      else ::setenv("DISPLAY", old_display_.c_str(), 1);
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

Bytes g_keys;
void take_key() {
  g_keys.push_back(vorn::inp(0x60));
  uint8_t b = vorn::inp(0x61);
  vorn::outp(0x61, b | 0x80);
  vorn::outp(0x61, b);
  vorn::outp(0x20, 0x20);
}

// Lets the window's next refresh come round and take its events; the
// keyboard's interrupts follow at the next delivery point.
void let_window_poll(pc::Machine& m) {
  std::this_thread::sleep_for(std::chrono::milliseconds(host::Window::kRefreshMs + 5));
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
  // Refresh until the X server shows the picture (it may lag on a busy machine).
  host::PngImage shot;
  Box lit;
  for (int attempt = 0; attempt < 40; ++attempt) {
    for (int i = 0; i < 3; ++i) {
      SDL_PumpEvents();
      window->refresh();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    shot = screen_->screenshot(dir_ / "graphics.png");
    lit = green_area(shot);
    if (std::abs(lit.width() - 480) <= 3 && std::abs(lit.height() - 720) <= 3) break;
  }
  // Half the width of a 960 x 720 picture, its full height.
  EXPECT_NEAR(lit.width(), 480, 3);
  EXPECT_NEAR(lit.height(), 720, 3);
  const uint8_t* middle = rgb_at(shot, lit.left + lit.width() / 2, lit.top + lit.height() / 2);
  EXPECT_EQ((Bytes{middle[0], middle[1], middle[2]}), (Bytes{0x33, 0xFF, 0x33}));
  const uint8_t* right = rgb_at(shot, lit.left + lit.width() * 3 / 2, lit.top + lit.height() / 2);
  EXPECT_EQ((Bytes{right[0], right[1], right[2]}), (Bytes{0, 0, 0}));

  vorn::closehrc();
  Box dark;
  for (int attempt = 0; attempt < 40; ++attempt) {
    window->refresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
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

  // Closing the window is Escape pressed, and let go a moment later.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  let_window_poll_until(m, [] { return !g_keys.empty(); });
  EXPECT_EQ(g_keys, Bytes{0x01});
  m.wait_ms(300);
  EXPECT_EQ(g_keys, (Bytes{0x01, 0x81}));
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
  host::PngImage shot;
  Box box;
  auto pure = [&](int x, int y) {
    const uint8_t* p = rgb_at(shot, x, y);
    return p[1] == 0 && ((p[0] == 255 && p[2] == 0) || (p[0] == 0 && p[2] == 255));
  };
  for (int attempt = 0; attempt < 40; ++attempt) {
    SDL_PumpEvents();
    window->refresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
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
    if (std::abs(box.width() - 960) <= 3 && std::abs(box.height() - 720) <= 3) break;
  }
  EXPECT_NEAR(box.width(), 960, 3);
  EXPECT_NEAR(box.height(), 720, 3);
  // Three window columns a picture column: nearly all of them one colour or
  // the other, not a mixture.
  int y = box.top + box.height() / 2, shown = 0;
  for (int x = box.left; x <= box.right; ++x) shown += pure(x, y);
  EXPECT_GE(shown, box.width() * 9 / 10);
}

}  // namespace
