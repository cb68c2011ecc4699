#include "host/window.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "pc/hercules.h"

namespace host {
namespace {

using pc::hgc::kHeight;
using pc::hgc::kWidth;

constexpr int kPictureWidth = 960, kPictureHeight = 720;  // 4:3
constexpr int kSharpScale = 6;  // 1920 x 1200: the colour picture's whole-multiple step

int64_t host_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

std::unique_ptr<Window> Window::open(pc::Machine& machine, Phosphor phosphor) {
  // Without a desktop SDL would fall back to drawing off screen (and its
  // probes complain on stderr): no desktop, no window, unless a video driver
  // is asked for by name.
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "vorn: no display available (DISPLAY is not set); running without a window\n");
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window(machine, phosphor));
  if (!window->create()) {
    std::fprintf(stderr, "vorn: no display available (%s); running without a window\n", SDL_GetError());
    return nullptr;
  }
  return window;
}

Window::Window(pc::Machine& machine, Phosphor phosphor)
    : machine_(machine),
      lit_(phosphor_colour(phosphor)),
      view_(machine.config().view),
      screen_(screen_of(view_)) {}

bool Window::create() {
  // The terminal keeps Ctrl+C; SDL must not take the signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A smooth vertical stretch of 348 rows to the picture's height, as the
  // beam's spot blurred the lines together.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  window_ = SDL_CreateWindow("Vorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth, kPictureHeight,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_) {
    SDL_RenderSetLogicalSize(renderer_, kPictureWidth, kPictureHeight);  // keeps 4:3, bars around it
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, screen_.width,
                                 screen_.height);
    if (texture_ && view_ == pc::View::colour) make_sharp();
  }
  if (!texture_) {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  poll_hook_ = machine_.add_poll_hook([this] { poll(); });
  refresh();
  return true;
}

Window::~Window() {
  if (!window_) return;
  machine_.remove_poll_hook(poll_hook_);
  if (sharp_) SDL_DestroyTexture(sharp_);
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::poll() {
  int64_t now = host_ms();
  if (now < next_refresh_ms_) return;
  next_refresh_ms_ = now + kRefreshMs;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  refresh();
}

void Window::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // As if the viewer pressed Escape: the show ends through its own shutdown.
      machine_.keyboard().press_at(machine_.now(), {pc::scan::kEscape}, kPressHold);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key.keysym.scancode, event.type == SDL_KEYDOWN, (event.key.keysym.mod & KMOD_ALT) != 0);
      break;
    case SDL_WINDOWEVENT:
      // A key let go while another window had the focus would stay down.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held_keys();
      break;
  }
}

void Window::key(int sdl_scancode, bool pressed, bool alt) {
  bool host_key = sdl_scancode == SDL_SCANCODE_F11 || (alt && sdl_scancode == SDL_SCANCODE_RETURN);
  if (pressed && host_key) {
    if (host_keys_.insert(sdl_scancode).second) toggle_fullscreen();  // once, not on key repeat
    return;
  }
  if (!pressed && host_keys_.erase(sdl_scancode)) return;
  auto code = scan_code_for(sdl_scancode);
  if (!code) return;
  if (pressed) {
    held_.insert(sdl_scancode);  // held keys repeat their make code, as the keyboard's typematic did
  } else if (!held_.erase(sdl_scancode)) {
    return;
  }
  for (uint8_t b : key_bytes(*code, pressed)) machine_.keyboard().feed(b);
}

void Window::release_held_keys() {
  for (int sdl : held_)
    for (uint8_t b : key_bytes(*scan_code_for(sdl), false)) machine_.keyboard().feed(b);
  held_.clear();
}

void Window::toggle_fullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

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
  take_screen(machine_, view_, lit_, screen_);
  SDL_UpdateTexture(texture_, nullptr, screen_.rgb.data(), screen_.width * 3);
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

void Window::refresh() {
  draw();
  SDL_RenderPresent(renderer_);
}

}  // namespace host
