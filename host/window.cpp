#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <span>
#include <string_view>

#include "pc/hercules.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {
namespace {

constexpr int kPictureWidth = 960, kPictureHeight = 720;  // 4:3, the largest window
// The colour picture's whole-multiple step: 1920 x 1200.
constexpr int kSharpScale = 6;

int64_t host_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t host_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool set(const char* name) { return std::getenv(name) && *std::getenv(name); }

// Video drivers that run without showing anything.
constexpr std::string_view kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};

struct KeyRow {
  SDL_Scancode sdl;
  uint8_t make;
  bool extended;
};

// The keys of the PC/AT 102-key keyboard and their set-1 make codes (a
// break code is the make code + 0x80). F11 is kept by the host; Print
// Screen and Pause send multi-byte sequences of their own and are left out.
// clang-format off
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false}, {SDL_SCANCODE_1, 0x02, false}, {SDL_SCANCODE_2, 0x03, false},
    {SDL_SCANCODE_3, 0x04, false}, {SDL_SCANCODE_4, 0x05, false}, {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false}, {SDL_SCANCODE_7, 0x08, false}, {SDL_SCANCODE_8, 0x09, false},
    {SDL_SCANCODE_9, 0x0A, false}, {SDL_SCANCODE_0, 0x0B, false}, {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false}, {SDL_SCANCODE_BACKSPACE, 0x0E, false}, {SDL_SCANCODE_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 0x10, false}, {SDL_SCANCODE_W, 0x11, false}, {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false}, {SDL_SCANCODE_T, 0x14, false}, {SDL_SCANCODE_Y, 0x15, false},
    {SDL_SCANCODE_U, 0x16, false}, {SDL_SCANCODE_I, 0x17, false}, {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false}, {SDL_SCANCODE_A, 0x1E, false}, {SDL_SCANCODE_S, 0x1F, false},
    {SDL_SCANCODE_D, 0x20, false}, {SDL_SCANCODE_F, 0x21, false}, {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false}, {SDL_SCANCODE_J, 0x24, false}, {SDL_SCANCODE_K, 0x25, false},
    {SDL_SCANCODE_L, 0x26, false}, {SDL_SCANCODE_SEMICOLON, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false}, {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_LSHIFT, 0x2A, false}, {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_X, 0x2D, false}, {SDL_SCANCODE_C, 0x2E, false}, {SDL_SCANCODE_V, 0x2F, false},
    {SDL_SCANCODE_B, 0x30, false}, {SDL_SCANCODE_N, 0x31, false}, {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, 0x34, false}, {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_RSHIFT, 0x36, false}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, 0x38, false}, {SDL_SCANCODE_SPACE, 0x39, false}, {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false}, {SDL_SCANCODE_F2, 0x3C, false}, {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false}, {SDL_SCANCODE_F5, 0x3F, false}, {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false}, {SDL_SCANCODE_F8, 0x42, false}, {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false}, {SDL_SCANCODE_KP_7, 0x47, false}, {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x49, false}, {SDL_SCANCODE_KP_MINUS, 0x4A, false}, {SDL_SCANCODE_KP_4, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x4C, false}, {SDL_SCANCODE_KP_6, 0x4D, false}, {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_1, 0x4F, false}, {SDL_SCANCODE_KP_2, 0x50, false}, {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_0, 0x52, false}, {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false}, {SDL_SCANCODE_F12, 0x58, false},
    // The extended block: the same make codes as their keypad twins, after 0xE0.
    {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x1D, true}, {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_RALT, 0x38, true}, {SDL_SCANCODE_HOME, 0x47, true}, {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true}, {SDL_SCANCODE_LEFT, 0x4B, true}, {SDL_SCANCODE_RIGHT, 0x4D, true},
    {SDL_SCANCODE_END, 0x4F, true}, {SDL_SCANCODE_DOWN, 0x50, true}, {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x52, true}, {SDL_SCANCODE_DELETE, 0x53, true}, {SDL_SCANCODE_LGUI, 0x5B, true},
    {SDL_SCANCODE_RGUI, 0x5C, true}, {SDL_SCANCODE_APPLICATION, 0x5D, true},
};
// clang-format on

}  // namespace

std::optional<pc::KeyCode> scan_code_for(int sdl_scancode) {
  for (const KeyRow& k : kKeys)
    if (k.sdl == sdl_scancode) return pc::KeyCode{k.make, k.extended};
  return std::nullopt;
}

std::vector<uint8_t> key_bytes(pc::KeyCode key, bool pressed) {
  std::vector<uint8_t> bytes;
  if (key.extended) bytes.push_back(pc::scan::kExtended);
  bytes.push_back(pressed ? key.make : static_cast<uint8_t>(key.make | pc::scan::kBreak));
  return bytes;
}

Size window_size(int usable_width, int usable_height) {
  // Whole steps of 4 x 3 within 90 % of the area.
  int step = std::min(usable_width * 9 / 10 / 4, usable_height * 9 / 10 / 3);
  step = std::clamp(step, 80, kPictureWidth / 4);
  return {step * 4, step * 3};
}

TripleBuffer::TripleBuffer(size_t bytes) {
  for (auto& b : buffers_) b.assign(bytes, 0);
}

void TripleBuffer::publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3; }

const uint8_t* TripleBuffer::take() {
  if (!(middle_.load(std::memory_order_acquire) & kFresh)) return nullptr;
  front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
  return buffers_[front_].data();
}

std::unique_ptr<Window> Window::open(pc::Machine& machine, Phosphor phosphor, bool explorer) {
  // Without a desktop SDL would fall back to drawing off screen (and its
  // probes complain on stderr): no desktop, no window, unless a video driver
  // is asked for by name.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "vorn: no display available (DISPLAY is not set); running without a window\n");
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window(machine, phosphor, explorer));
  std::promise<std::string> started;
  auto result = started.get_future();
  Window* w = window.get();
  window->presenter_ = std::thread([w, &started] {
    std::string error = w->create();
    bool ok = error.empty();
    started.set_value(std::move(error));
    if (ok) w->run_presenter();
    SDL_TLSCleanup();  // SDL keeps its error text and such per thread: not past this one's end
  });
  std::string error = result.get();
  if (!error.empty()) {
    window->presenter_.join();
    std::fprintf(stderr, "vorn: no display available (%s); running without a window\n", error.c_str());
    return nullptr;
  }
  window->poll_hook_ = machine.add_poll_hook([w] { w->poll(); });
  window->hand_on_page();
  return window;
}

Window::Window(pc::Machine& machine, Phosphor phosphor, bool explorer)
    : machine_(machine),
      lit_(phosphor_colour(phosphor)),
      view_(machine.config().view),
      end_(machine),
      pages_(picture_bytes(view_)),
      screen_(screen_of(view_)),
      shown_(screen_.rgb.size()) {
  if (explorer) explorer_ = std::make_unique<ExplorerControls>(view_);
}

Window::~Window() {
  if (poll_hook_ >= 0) machine_.remove_poll_hook(poll_hook_);
  stop_.store(true);
  if (presenter_.joinable()) presenter_.join();
}

// ---- the show's thread -----------------------------------------------------

void Window::poll() {
  if (keys_waiting_.load(std::memory_order_acquire)) {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard lock(keys_mutex_);
      bytes.swap(keys_);
      keys_waiting_.store(false, std::memory_order_relaxed);
    }
    for (uint8_t b : bytes) machine_.keyboard().feed(b);
  }
  if (explorer_) explorer_->poll(machine_);
  if (close_requested_.load(std::memory_order_relaxed)) end_.request();
  end_.check();
  int64_t now = host_us();
  if (now - last_page_us_ >= kPageEveryUs) {
    last_page_us_ = now;
    hand_on_page();
  }
}

// The picture the window shows, in two steps: taken on the show's thread
// (the displayed page as it stands, or in the colour view the VGA's picture
// through its colour table) and painted as rgb on the presenter's (draw()).
size_t Window::picture_bytes(pc::View view) {
  return view == pc::View::colour ? pc::vga::kIndexedBytes : pc::hgc::kPageBytes;
}

void Window::hand_on_page() {
  // The colour picture as the VGA holds it: the presenter makes it rgb only
  // for the frames it shows, not for every frame the show draws.
  if (view_ == pc::View::colour)
    machine_.vga().indexed(std::span<uint8_t, pc::vga::kIndexedBytes>(pages_.back(), pc::vga::kIndexedBytes));
  else
    machine_.hercules().picture(std::span<uint8_t, pc::hgc::kPageBytes>(pages_.back(), pc::hgc::kPageBytes));
  pages_.publish();
}

// ---- the presenter's thread ------------------------------------------------

std::string Window::create() {
  // The terminal keeps Ctrl+C; SDL must not take the signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A smooth vertical stretch of 348 rows to the picture's height, as the
  // beam's spot blurred the lines together.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // With only an X display named, ask for X alone: no probes of other
  // drivers, which complain on stderr and may fall back to drawing off screen.
  bool x_only = set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER");
  if (x_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return x_only ? std::string("no X server answers on DISPLAY=") + std::getenv("DISPLAY") : SDL_GetError();
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (std::find(std::begin(kInvisibleDrivers), std::end(kInvisibleDrivers), driver) != std::end(kInvisibleDrivers)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return "the video driver " + std::string(driver) + " shows no window";
  }
  SDL_Rect usable{0, 0, kPictureWidth * 10 / 9 + 1, kPictureHeight * 10 / 9 + 1};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = window_size(usable.w, usable.h);
  window_ = SDL_CreateWindow("Vorn", usable.x + (usable.w - size.width) / 2, usable.y + (usable.h - size.height) / 2,
                             size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_) {
    SDL_RenderSetLogicalSize(renderer_, kPictureWidth, kPictureHeight);  // keeps 4:3, bars around it
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, screen_.width, screen_.height);
    if (texture_ && view_ == pc::View::colour) make_sharp();
  }
  if (!texture_) {
    std::string error = SDL_GetError();
    destroy();
    return error;
  }
  read_refresh_rate();
  return {};
}

void Window::read_refresh_rate() {
  SDL_DisplayMode mode{};
  bool known =
      SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0 && mode.refresh_rate > 0;
  refresh_hz_.store(known ? mode.refresh_rate : kDefaultRefreshHz);
}

void Window::destroy() {
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  sharp_ = nullptr;
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// One picture each refresh. Where the driver's vsync works, the present
// waits for the display's blank and the next picture is drawn as soon as it
// returns, so the display sets the beat. Where the present does not wait
// (no vsync, or a driver that ignores it), the presenter keeps its own beat
// at the refresh rate and never runs flat out; after a slow turn it goes on
// from the present, without a burst. Which of the two holds is seen from
// the first few presents, made back to back.
void Window::run_presenter() {
  using namespace std::chrono;
  auto period = [this] { return nanoseconds(1'000'000'000 / refresh_hz_.load()); };
  constexpr int kProbes = 6;
  auto turn = [this] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    if (toggle_requested_.exchange(false)) {
      SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      fullscreen_.store((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
    }
    draw();
    present();
  };
  auto start = steady_clock::now();
  for (int i = 0; i < kProbes && !stop_.load(); ++i) turn();
  bool vsync = steady_clock::now() - start >= (kProbes - 1) * period() / 2;
  auto next = steady_clock::now();
  while (!stop_.load()) {
    if (!vsync) {
      next += period();
      if (auto now = steady_clock::now(); next < now) next = now;
      std::this_thread::sleep_until(next);
    }
    turn();
  }
  destroy();
}

void Window::make_sharp() {
  // Pixels stay square-edged: nearest to whole multiples in sharp_, which
  // then goes the small rest of the way to the window smoothly. Without
  // render targets the picture is scaled to the nearest pixel directly.
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  if (!SDL_RenderTargetSupported(renderer_)) return;
  sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kSharpScale * screen_.width,
                             kSharpScale * screen_.height);
  if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
}

void Window::draw() {
  changed_ = false;
  if (const uint8_t* picture = pages_.take()) {
    if (view_ == pc::View::colour)
      pc::Vga::picture_of(std::span<const uint8_t, pc::vga::kIndexedBytes>(picture, pc::vga::kIndexedBytes),
                          std::span<uint8_t, pc::vga::kRgbBytes>(screen_.rgb.data(), screen_.rgb.size()));
    else
      page_to_rgb(picture, lit_, screen_.rgb.data());
    changed_ = screen_.rgb != shown_;
    if (changed_) shown_ = screen_.rgb;
    SDL_UpdateTexture(texture_, nullptr, screen_.rgb.data(), screen_.width * 3);
  }
  SDL_Texture* shown = texture_;
  if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shown = sharp_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, nullptr);  // the whole picture onto the 4:3 picture
}

void Window::present() {
  SDL_RenderPresent(renderer_);
  int64_t at = host_ns();
  if (machine_.clock().mode() == pc::TimeMode::real)
    machine_.set_display_beat(machine_.clock().now(), pc::ticks_for(1, refresh_hz_.load()));
  std::lock_guard lock(presents_mutex_);
  presents_.push_back({at, changed_});
}

std::vector<Window::Present> Window::presents() const {
  std::lock_guard lock(presents_mutex_);
  return presents_;
}

void Window::send(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(keys_mutex_);
  keys_.insert(keys_.end(), bytes.begin(), bytes.end());
  keys_waiting_.store(true, std::memory_order_release);
}

void Window::handle(const SDL_Event& event) {
  if (explorer_ && explorer_->handle(event, window_, [this](const std::vector<uint8_t>& bytes) { send(bytes); }))
    return;
  switch (event.type) {
    case SDL_QUIT: close_requested_.store(true); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key.keysym.scancode, event.type == SDL_KEYDOWN, (event.key.keysym.mod & KMOD_ALT) != 0);
      break;
    case SDL_WINDOWEVENT:
      // A key let go while another window had the focus would stay down.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held_keys();
      if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) read_refresh_rate();
      break;
  }
}

void Window::key(int sdl_scancode, bool pressed, bool alt) {
  bool host_key = sdl_scancode == SDL_SCANCODE_F11 || (alt && sdl_scancode == SDL_SCANCODE_RETURN);
  if (pressed && host_key) {
    if (host_keys_.insert(sdl_scancode).second) toggle_requested_.store(true);  // once, not on key repeat
    return;
  }
  if (!pressed && host_keys_.erase(sdl_scancode)) return;
  // Once the window is closed Escape stays down for the show: no other byte
  // may take its place.
  if (close_requested_.load()) return;
  auto code = scan_code_for(sdl_scancode);
  if (!code) return;
  if (pressed) {
    held_.insert(sdl_scancode);  // held keys repeat their make code, as the keyboard's typematic did
  } else if (!held_.erase(sdl_scancode)) {
    return;
  }
  send(key_bytes(*code, pressed));
}

void Window::release_held_keys() {
  if (!close_requested_.load())
    for (int sdl : held_) send(key_bytes(*scan_code_for(sdl), false));
  held_.clear();
}

// ---- the end ---------------------------------------------------------------

// VORN_WINDOW_LOG=FILE: the refresh rate, the host time of every present
// (ns) and whether it showed a new picture, the frames the show counted and the machine's time at the end (ms),
// and the halves the card played again for want of a refill: for the tests
// and measurements of the window's pacing.
void Window::finish(pc::Machine& machine, int) {
  const char* path = std::getenv("VORN_WINDOW_LOG");
  if (!path || !*path) return;
  std::ofstream log(path);
  log << "refresh_hz " << refresh_hz() << '\n';
  for (const Present& p : presents()) log << "present " << p.at_ns << ' ' << p.new_picture << '\n';
  log << "frames_counted " << machine.frames_counted() << '\n';
  log << "machine_ms " << pc::ms_for(machine.now()) << '\n';
  if (auto* card = machine.sound_blaster()) log << "halves_played_again " << card->halves_played_again() << '\n';
}

}  // namespace host
