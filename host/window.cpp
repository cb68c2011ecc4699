#include "host/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <span>
#include <string_view>

#include "host/screenshot.h"
#include "host/terminal.h"
#include "pc/audio_sink.h"
#include "pc/hercules.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {
namespace {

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

// A lost X connection: Xlib ends the process when its handler returns, so
// the handler never does. It asks the show to end as closing the window
// does, so that every output is finished, and parks the presenter (the only
// thread that talks to X) for good. It touches no window: the show's thread
// may be ending one as the handler runs.
std::atomic<bool> g_x_lost{false};

int on_x_connection_lost(void*) {
  g_x_lost.store(true);
  for (;;) ::pause();
}

// SDL loads Xlib itself: its handler is set through the library SDL loaded.
void watch_x_connection() {
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  if (auto set_handler = reinterpret_cast<Handler (*)(Handler)>(::dlsym(xlib, "XSetIOErrorHandler")))
    set_handler(on_x_connection_lost);
  ::dlclose(xlib);
}

constexpr std::string_view kPausedLine = "Paused: Pause or Space goes on";

// Video drivers that run without showing anything.
constexpr std::string_view kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};

struct KeyRow {
  SDL_Scancode sdl;
  uint8_t make;
  bool extended;
};

// The keys of the PC/AT 102-key keyboard and their set-1 make codes (a
// break code is the make code + 0x80). Print Screen and Pause send
// multi-byte sequences of their own and are left out; the host's own keys
// (host/host_keys.h) never reach the keyboard, whatever this table says.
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

TripleBuffer::TripleBuffer(size_t bytes) {
  for (auto& b : buffers_) b.assign(bytes, 0);
}

void TripleBuffer::publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3; }

const uint8_t* TripleBuffer::take() {
  if (!(middle_.load(std::memory_order_acquire) & kFresh)) return nullptr;
  front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
  return buffers_[front_].data();
}

std::unique_ptr<Window> Window::open(pc::Machine& machine, const WindowOptions& options) {
  // Without a desktop SDL would fall back to drawing off screen (and its
  // probes complain on stderr): no desktop, no window, unless a video driver
  // is asked for by name.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "vorn: no display available (DISPLAY is not set); running without a window\n");
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window(machine, options));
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

// VORN_WINDOW_LOG=FILE: the sound bytes the card plays, counted for the log.
struct Window::SoundCounter : pc::AudioSink {
  void play(const uint8_t*, size_t count, int, pc::Ticks) override { bytes.fetch_add(count); }
  std::atomic<uint64_t> bytes{0};
};

Window::Window(pc::Machine& machine, const WindowOptions& options)
    : machine_(machine),
      options_(options),
      lit_(phosphor_colour(options.phosphor)),
      view_(machine.config().view),
      area_(frame_area(view_, options.frame)),
      end_(machine),
      pages_(picture_bytes() + sizeof(ConsoleCells) + sizeof(pc::Ticks)),
      paused_(options.paused),
      screen_(screen_of(view_)),
      shown_(screen_.rgb.size()),
      console_rgb_(options.console ? size_t{ConsoleCells::kWidth} * ConsoleCells::kHeight * 3 : 0) {
  if (options_.explorer) explorer_ = std::make_unique<ExplorerControls>();
  if (options_.afterglow_ms > 0 && view_ == pc::View::mono) glow_.assign(size_t{pc::hgc::kWidth} * pc::hgc::kHeight, 0);
  if (paused_.load()) overlay_.set_standing(std::string(kPausedLine));
  const char* log = std::getenv("VORN_WINDOW_LOG");
  if (log && *log) {
    log_pauses_ = true;
    if (pc::SoundBlaster* card = machine_.sound_blaster()) {
      sound_counter_ = std::make_unique<SoundCounter>();
      card->attach_sink(sound_counter_.get());
    }
  }
}

Window::~Window() {
  if (poll_hook_ >= 0) machine_.remove_poll_hook(poll_hook_);
  if (sound_counter_) machine_.sound_blaster()->detach_sink(sound_counter_.get());
  stop_.store(true);
  // A presenter parked for a lost X connection never comes back.
  if (presenter_.joinable()) g_x_lost.load() ? presenter_.detach() : presenter_.join();
}

bool Window::connection_was_lost() { return g_x_lost.load(); }

bool Window::closed() const { return close_requested_.load() || g_x_lost.load(); }

void Window::show_line(const std::string& text) { overlay_.message(text, std::chrono::milliseconds(kLineMs)); }

void Window::set_paused(bool paused) {
  paused_.store(paused);
  overlay_.set_standing(paused ? std::string(kPausedLine) : std::string());
}

std::filesystem::path Window::last_screenshot() const {
  std::lock_guard lock(screenshot_mutex_);
  return last_screenshot_;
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
  say_waiting_lines();
  if (explorer_) explorer_->poll(machine_);
  if (closed()) end_.request();
  end_.check();
  if (paused_.load(std::memory_order_relaxed)) stand_while_paused();
  if (int key = chapter_key_.exchange(0); key && on_chapter_) on_chapter_(static_cast<ChapterKey>(key - 1));
  int64_t now = host_us();
  if (!holding_picture_ && now - last_page_us_ >= kPageEveryUs) {
    last_page_us_ = now;
    hand_on_page();
  }
}

// The picture the window shows, in two steps: taken on the show's thread
// (the displayed page as it stands, or in the colour view the VGA's picture
// through its colour table) and painted as rgb on the presenter's (draw()).
size_t Window::picture_bytes() const {
  return view_ == pc::View::colour ? pc::vga::kIndexedBytes : pc::hgc::kPageBytes;
}

void Window::hand_on_page() {
  uint8_t* back = pages_.back();
  // The colour picture as the VGA holds it: the presenter makes it rgb only
  // for the frames it shows, not for every frame the show draws.
  if (view_ == pc::View::colour)
    machine_.vga().indexed(std::span<uint8_t, pc::vga::kIndexedBytes>(back, pc::vga::kIndexedBytes));
  else
    machine_.hercules().picture(std::span<uint8_t, pc::hgc::kPageBytes>(back, pc::hgc::kPageBytes));
  if (options_.console) {
    ConsoleCells cells;
    take_console(machine_, cells);
    std::memcpy(back + picture_bytes(), &cells, sizeof cells);
  }
  const pc::Ticks at = machine_.now();
  std::memcpy(back + picture_bytes() + sizeof(ConsoleCells), &at, sizeof at);
  pages_.publish();
}

// The machine's clock stands (real time) and the show's thread with it, so
// the timer, the frames and the card's sound stop together; the presenter
// goes on showing the last picture. A close or Ctrl+C ends the pause, so
// that the end they ask for comes.
void Window::stand_while_paused() {
  hand_on_page();  // the moment of the pause, whole
  machine_.clock().pause();
  log_pause("pause");
  while (paused_.load() && !closed() && !stop_.load() && !interrupted()) {
    say_waiting_lines();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (paused_.load()) set_paused(false);
  machine_.clock().resume();
  log_pause("resume");
}

void Window::say_waiting_lines() {
  if (!lines_waiting_.load(std::memory_order_acquire)) return;
  std::vector<std::string> lines;
  {
    std::lock_guard lock(lines_mutex_);
    lines.swap(lines_);
    lines_waiting_.store(false, std::memory_order_relaxed);
  }
  for (const std::string& line : lines) say_line(line);
}

// One line a pause and a resume: host time (ns), the machine's clock (ms),
// the sound bytes played and the frames counted so far.
void Window::log_pause(const char* what) {
  if (!log_pauses_) return;
  pauses_.push_back(std::string(what) + ' ' + std::to_string(host_ns()) + ' ' +
                    std::to_string(pc::ms_for(machine_.clock().now())) + ' ' +
                    std::to_string(sound_counter_ ? sound_counter_->bytes.load() : 0) + ' ' +
                    std::to_string(machine_.frames_counted()));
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
  watch_x_connection();
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (std::find(std::begin(kInvisibleDrivers), std::end(kInvisibleDrivers), driver) != std::end(kInvisibleDrivers)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return "the video driver " + std::string(driver) + " shows no window";
  }
  SDL_Rect usable{0, 0, 1920, 1080};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = window_size(usable.w, usable.h, area_.aspect(), options_.console);
  window_ = SDL_CreateWindow("Vorn", usable.x + (usable.w - size.width) / 2, usable.y + (usable.h - size.height) / 2,
                             size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_) {
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, screen_.width, screen_.height);
    if (texture_ && view_ == pc::View::colour) make_sharp();
  }
  if (texture_ && options_.console) {
    console_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                         ConsoleCells::kWidth, ConsoleCells::kHeight);
    if (console_texture_) SDL_SetTextureScaleMode(console_texture_, SDL_ScaleModeNearest);  // crisp glyphs
  }
  if (!texture_ || (options_.console && !console_texture_)) {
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
  if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
  if (console_texture_) SDL_DestroyTexture(console_texture_);
  overlay_texture_ = console_texture_ = nullptr;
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
    show_pointer();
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

void Window::take_handed(const uint8_t* handed) {
  pc::Ticks at = 0;
  std::memcpy(&at, handed + picture_bytes() + sizeof(ConsoleCells), sizeof at);
  if (view_ == pc::View::colour)
    pc::Vga::picture_of(std::span<const uint8_t, pc::vga::kIndexedBytes>(handed, pc::vga::kIndexedBytes),
                        std::span<uint8_t, pc::vga::kRgbBytes>(screen_.rgb.data(), screen_.rgb.size()));
  else if (!glow_.empty())
    fade(handed, at);
  else
    page_to_rgb(handed, lit_, screen_.rgb.data());
  if (options_.console) {
    std::memcpy(&console_, handed + picture_bytes(), sizeof console_);
    console_new_ = true;
  }
  changed_ = screen_.rgb != shown_;
  if (changed_) shown_ = screen_.rgb;
  SDL_UpdateTexture(texture_, nullptr, screen_.rgb.data(), screen_.width * 3);
}

// The phosphor's afterglow: a lit pixel is at full brightness, a dark one
// loses 1 / afterglow of it every millisecond of machine time, so that it is
// gone afterglow ms after it went dark, and a pause keeps the glow as it is.
void Window::fade(const uint8_t* page, pc::Ticks at) {
  using namespace pc::hgc;
  const float loss =
      glow_at_ < 0 ? 1.0f : static_cast<float>(at - glow_at_) * 1000.0f / pc::kPitHz / options_.afterglow_ms;
  glow_at_ = at;
  uint8_t* out = screen_.rgb.data();
  float* glow = glow_.data();
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = page + byte_of(0, y);
    for (int x = 0; x < kWidth; ++x, out += 3, ++glow) {
      *glow = row[x / 8] & bit_of(x) ? 1.0f : std::max(0.0f, *glow - loss);
      out[0] = static_cast<uint8_t>(lit_.r * *glow);
      out[1] = static_cast<uint8_t>(lit_.g * *glow);
      out[2] = static_cast<uint8_t>(lit_.b * *glow);
    }
  }
}

void Window::draw_console_view() {
  // Paused, the colour monitor keeps its picture too, cursor and all.
  const Blink blink = paused() ? console_blink_ : blink_at(host_us() / 1000);
  if (!console_new_ && blink.cursor == console_blink_.cursor && blink.characters == console_blink_.characters) return;
  console_new_ = false;
  console_blink_ = blink;
  draw_console(console_, blink, console_rgb_.data());
  SDL_UpdateTexture(console_texture_, nullptr, console_rgb_.data(), ConsoleCells::kWidth * 3);
}

// The overlay's lines at the monitor's bottom left, each glyph pixel one
// pixel, or two where the monitor is large.
void Window::draw_overlay(const Rect& monitor) {
  const int scale = monitor.height >= 600 ? 2 : 1;
  std::vector<std::string> lines = wrap_lines(overlay_.lines(std::chrono::steady_clock::now()),
                                              static_cast<size_t>(std::max(1, (monitor.width / scale - 8) / 8)));
  if (lines.empty()) return;
  if (lines != overlay_lines_ || !overlay_texture_) {
    overlay_lines_ = lines;
    TextPicture picture = text_picture(lines);
    if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
    overlay_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
    if (!overlay_texture_) return;
    SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(overlay_texture_, SDL_ScaleModeNearest);
    SDL_UpdateTexture(overlay_texture_, nullptr, picture.argb.data(), picture.width * 4);
    overlay_size_ = {picture.width, picture.height};
  }
  const int w = std::min(overlay_size_.width * scale, monitor.width), h = overlay_size_.height * scale;
  SDL_Rect to{monitor.x, monitor.y + std::max(0, monitor.height - h), w, h};
  SDL_Rect from{0, 0, w / scale, overlay_size_.height};
  SDL_RenderCopy(renderer_, overlay_texture_, &from, &to);
}

// The pointer shows while the mouse moves, never in full screen.
void Window::show_pointer() {
  const bool shown = !fullscreen() && std::chrono::steady_clock::now() - last_motion_ < kPointerTime;
  if (shown == pointer_shown_) return;
  pointer_shown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Window::draw() {
  changed_ = false;
  if (const uint8_t* handed = pages_.take()) take_handed(handed);
  if (options_.console) draw_console_view();
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Layout layout = window_layout(width, height, area_.aspect(), options_.console);
  SDL_Texture* shown = texture_;
  if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shown = sharp_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The frame's part of the picture (sharp_ holds it at a whole multiple).
  const int k = shown == sharp_ ? kSharpScale : 1;
  SDL_Rect from{area_.x * k, area_.y * k, area_.width * k, area_.height * k};
  SDL_Rect monitor{layout.monitor.x, layout.monitor.y, layout.monitor.width, layout.monitor.height};
  SDL_RenderCopy(renderer_, shown, &from, &monitor);
  if (options_.console) {
    SDL_Rect console{layout.console.x, layout.console.y, layout.console.width, layout.console.height};
    SDL_RenderCopy(renderer_, console_texture_, nullptr, &console);
  }
  draw_overlay(layout.monitor);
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
    case SDL_QUIT:
      if (holding_.load()) dismissed_.store(true);
      close_requested_.store(true);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key.keysym.scancode, event.type == SDL_KEYDOWN, (event.key.keysym.mod & KMOD_ALT) != 0,
          event.key.repeat != 0);
      break;
    case SDL_MOUSEMOTION: last_motion_ = std::chrono::steady_clock::now(); break;
    case SDL_MOUSEBUTTONDOWN:
      if (holding_.load()) dismissed_.store(true);
      break;
    case SDL_WINDOWEVENT:
      // A key let go while another window had the focus would stay down.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held_keys();
      if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) read_refresh_rate();
      break;
  }
}

void Window::key(int sdl_scancode, bool pressed, bool alt, bool repeat) {
  if (holding_.load()) {
    if (pressed && !repeat) dismissed_.store(true);
    return;
  }
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl_scancode));
  auto action = host_action_for(name ? name : "", alt);
  // The explorer's own program reads Space, F1 and the rest; only full
  // screen and the screenshot stay the window's.
  if (explorer_ && action && !kept_in_explorer(*action)) action.reset();
  if (action) {
    if (pressed && host_keys_.insert(sdl_scancode).second) act(*action);  // once, not on key repeat
    if (!pressed) host_keys_.erase(sdl_scancode);
    return;
  }
  // A host key let go after its modifier (Alt+Enter) is the host's still.
  if (!pressed && host_keys_.erase(sdl_scancode)) return;
  // Once the window is closed Escape stays down for the show: no other byte
  // may take its place.
  if (closed()) return;
  auto code = scan_code_for(sdl_scancode);
  if (!code) return;
  if (pressed) {
    held_.insert(sdl_scancode);  // held keys repeat their make code, as the keyboard's typematic did
  } else if (!held_.erase(sdl_scancode)) {
    return;
  }
  send(key_bytes(*code, pressed));
}

void Window::act(HostAction action) {
  switch (action) {
    case HostAction::pause: set_paused(!paused()); break;
    case HostAction::screenshot: save_screenshot(); break;
    case HostAction::fullscreen: toggle_requested_.store(true); break;
    case HostAction::help: overlay_.toggle_help(); break;
    // The show's thread goes to the row at its next poll.
    case HostAction::next_row: chapter_key_.store(static_cast<int>(ChapterKey::next) + 1); break;
    case HostAction::previous_row: chapter_key_.store(static_cast<int>(ChapterKey::previous) + 1); break;
    case HostAction::first_row: chapter_key_.store(static_cast<int>(ChapterKey::first) + 1); break;
  }
}

// What the monitor shows (the afterglow too), at its own pixels, the
// frame's part of it; the path goes to standard error and over the picture.
void Window::save_screenshot() {
  PngImage whole{screen_.width, screen_.height, PngKind::rgb, shown_};
  const std::filesystem::path path = screenshot_path(pictures_folder(), std::time(nullptr));
  std::string shown, line;
  try {
    host::save_screenshot(framed(std::move(whole), area_), path);
    std::lock_guard lock(screenshot_mutex_);
    last_screenshot_ = path;
    shown = "Screenshot: " + path.string();
    line = "screenshot saved as " + path.string();
  } catch (const std::exception& e) {
    shown = e.what();
    line = "no screenshot: " + shown;
  }
  {
    std::lock_guard lock(lines_mutex_);
    lines_.push_back(line);
    lines_waiting_.store(true, std::memory_order_release);
  }
  // The console font has code page 437, the path may not: other bytes as '?'.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  overlay_.message(shown);
}

void Window::release_held_keys() {
  if (!closed())
    for (int sdl : held_) send(key_bytes(*scan_code_for(sdl), false));
  held_.clear();
}

// ---- the end ---------------------------------------------------------------

// VORN_WINDOW_LOG=FILE: the refresh rate, the host time of every present
// (ns) and whether it showed a new picture of the monitor, the frames the
// show counted and the machine's time at the end (ms), the pauses
// (log_pause) and the halves the card played again for want of a refill:
// for the tests and measurements of the window's pacing.
void Window::finish(pc::Machine& machine, int) {
  if (g_x_lost.load()) std::fprintf(stderr, "vorn: the connection to the display was lost; the show was ended\n");
  // In real time the closing lines stay in view until the viewer is done
  // with them; virtual time never waits. A close or Ctrl+C that ended the
  // show has said so already.
  if (options_.hold_at_end && machine.clock().mode() == pc::TimeMode::real && !closed() && !interrupted()) {
    hand_on_page();
    overlay_.message("The show has ended: a key, a click or closing the window leaves",
                     std::chrono::milliseconds(4000));
    holding_.store(true);
    while (!dismissed_.load() && !stop_.load() && !interrupted()) {
      say_waiting_lines();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  say_waiting_lines();
  const char* path = std::getenv("VORN_WINDOW_LOG");
  if (!path || !*path) return;
  std::ofstream log(path);
  log << "refresh_hz " << refresh_hz() << '\n';
  for (const Present& p : presents()) log << "present " << p.at_ns << ' ' << p.new_picture << '\n';
  log << "frames_counted " << machine.frames_counted() << '\n';
  log << "machine_ms " << pc::ms_for(machine.now()) << '\n';
  for (const std::string& line : pauses_) log << line << '\n';
  if (auto* card = machine.sound_blaster()) log << "halves_played_again " << card->halves_played_again() << '\n';
}

}  // namespace host
