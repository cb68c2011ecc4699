// The window: the two monitors on the desktop, and the keyboard.
//
// The monochrome monitor shows the whole 720 x 348 page stretched to a 4:3
// picture in the phosphor colour (or only its picture area, --frame; in the
// colour view: the VGA's 320 x 200 picture, with sharp pixels), as large as
// the window allows; beside it the colour console (host/console_view.h) at
// a whole multiple of its size (host/layout.h). Lines of text over the
// monitor (host/overlay.h) carry messages and the list of keys.
//
// Two threads share the work, so that the show never waits on the display:
//   the show's thread  at its delivery points takes a copy of the displayed
//                      page and the text screen (at most once a millisecond
//                      of host time) and hands it on; it also feeds the
//                      keyboard the bytes of the keys the presenter saw, and
//                      stands still while the window is paused;
//   the presenter      owns everything of SDL's video side (window, renderer,
//                      events) and shows the newest page it was handed once
//                      each refresh of the display, with vsync where the
//                      driver offers it. The refresh rate is the display
//                      mode's own, 60 Hz where the mode reports none.
// A page is copied whole between two of the show's steps, so the presenter
// never reads memory the show writes. The show draws each frame in a buffer
// of its own and copies it onto the page in one step, so a copy holds one
// whole frame; what the show draws straight onto the page may be caught
// half drawn, as the real monitor caught it.
//
// Keys become scan codes of set 1 for the keyboard interface, except the
// host's own keys (host/host_keys.h: pause, screenshot, full screen, the
// key list), which the show never sees; closing the window ends the show as
// Escape does (host/end_request.h).
//
// Pausing stops the machine's clock on the show's thread, so the timer, the
// card and the sound (host/audio.h) stop with it and go on together; the
// window keeps its picture. After the show, in real time, the window can
// keep both monitors with the closing lines until a key, a click or a close.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/chapters.h"
#include "host/console_view.h"
#include "host/end_request.h"
#include "host/explorer.h"
#include "host/host_keys.h"
#include "host/layout.h"
#include "host/monitor.h"
#include "host/overlay.h"
#include "host/session.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

// The set-1 key for an SDL scan code, or none for keys the keyboard of the
// time did not have (or that the host keeps).
std::optional<pc::KeyCode> scan_code_for(int sdl_scancode);
// The bytes a key sends: make (pressed) or break, after 0xE0 when extended.
std::vector<uint8_t> key_bytes(pc::KeyCode key, bool pressed);

// Three buffers of one size between one writer and one reader, neither
// ever waiting for the other: the writer fills its own buffer and publishes
// it; the reader takes the newest published one, whole. A buffer is never
// written while the reader has it.
class TripleBuffer {
 public:
  explicit TripleBuffer(size_t bytes);
  // The writer's buffer, to fill before publish().
  uint8_t* back() { return buffers_[back_].data(); }
  void publish();
  // The reader: the newest published buffer if one came since the last
  // take, else null.
  const uint8_t* take();

 private:
  static constexpr int kFresh = 4;  // beside the index in middle_
  std::vector<uint8_t> buffers_[3];
  int back_ = 0, front_ = 1;
  std::atomic<int> middle_{2};
};

struct WindowOptions {
  Phosphor phosphor = Phosphor::green;
  Frame frame = Frame::page;
  bool console = false;      // the colour console beside the monitor
  int afterglow_ms = 0;      // the phosphor's fade (monochrome view); 0: none
  bool paused = false;       // the show starts paused
  bool hold_at_end = false;  // real time: keep the window after the show until a key, a click or a close
  bool explorer = false;     // --explore: the mouse looks about (host/explorer.h)
};

class Window : public Service {
 public:
  static constexpr int kDefaultRefreshHz = 60;
  // The show's thread hands on a page at most this often.
  static constexpr int64_t kPageEveryUs = 1000;
  // The mouse pointer hides after this long without moving.
  static constexpr std::chrono::milliseconds kPointerTime{2000};

  // A window on the machine, or null when there is no display (said in one
  // line on standard error).
  // With `options.explorer`, the mouse, the wheel and Escape work as
  // --explore wants them (host/explorer.h).
  static std::unique_ptr<Window> open(pc::Machine& machine, const WindowOptions& options);
  static std::unique_ptr<Window> open(pc::Machine& machine, Phosphor phosphor) {
    return open(machine, WindowOptions{.phosphor = phosphor});
  }
  ~Window() override;
  void finish(pc::Machine& machine, int status) override;
  // A run started part-way shows nothing of its way to the row: the window
  // keeps its first picture until then.
  void hold_picture() { holding_picture_ = true; }
  void start_reached(pc::Machine&) override { holding_picture_ = false; }
  // PageDown, PageUp and Home go to `handler` on the show's thread, at a
  // delivery point (it may throw to leave the show); without one they do
  // nothing. Set before the show runs.
  void on_chapter_key(std::function<void(ChapterKey)> handler) { on_chapter_ = std::move(handler); }
  // A line of text over the monitor for two seconds (any thread).
  static constexpr int kLineMs = 2000;
  void show_line(const std::string& text);

  // Whether a window lost its display: the parked presenter holds Xlib's
  // locks, which the libraries' own ends at exit wait for, so the program
  // leaves with _exit.
  static bool connection_was_lost();

  // Any thread; done by the presenter at its next refresh.
  void toggle_fullscreen() { toggle_requested_.store(true); }
  bool fullscreen() const { return fullscreen_.load(); }
  // Any thread: the show stops at its next delivery point and stands until
  // resumed.
  void set_paused(bool paused);
  bool paused() const { return paused_.load(); }
  // The lines over the monitor, for messages from other parts of the host.
  Overlay& overlay() { return overlay_; }
  // Where the last screenshot went, empty before the first.
  std::filesystem::path last_screenshot() const;
  // The rate the presenter shows pictures at, and its presents so far: the
  // host time (ns of the steady clock) at which each returned, and whether
  // it showed a picture other than the one before.
  int refresh_hz() const { return refresh_hz_.load(); }
  struct Present {
    int64_t at_ns;
    bool new_picture;
  };
  std::vector<Present> presents() const;

 private:
  Window(pc::Machine& machine, const WindowOptions& options);

  // The show's thread.
  void poll();
  size_t picture_bytes() const;
  void hand_on_page();
  void stand_while_paused();
  bool closed() const;  // the window was closed, or its display lost
  void say_waiting_lines();
  void log_pause(const char* what);
  // The presenter's thread.
  void run_presenter();
  std::string create();
  void destroy();
  void handle(const SDL_Event& event);
  void key(int sdl_scancode, bool pressed, bool alt, bool repeat);
  void act(HostAction action);
  void release_held_keys();
  void send(const std::vector<uint8_t>& bytes);
  void read_refresh_rate();
  void make_sharp();
  void take_handed(const uint8_t* handed);
  void fade(const uint8_t* page, pc::Ticks at);
  void draw_console_view();
  void draw_overlay(const Rect& monitor);
  void show_pointer();
  void draw();
  void present();
  void save_screenshot();

  pc::Machine& machine_;
  WindowOptions options_;
  Rgb lit_;
  pc::View view_;
  FrameArea area_;
  EndRequest end_;
  int poll_hook_ = -1;
  int64_t last_page_us_ = 0;
  bool log_pauses_ = false;  // VORN_WINDOW_LOG: the pauses, for the log at the end
  std::vector<std::string> pauses_;
  struct SoundCounter;
  std::unique_ptr<SoundCounter> sound_counter_;
  bool holding_picture_ = false;  // on the way to a start row
  std::function<void(ChapterKey)> on_chapter_;

  // Between the two threads. Each handed buffer holds the picture, then
  // the text screen, then the machine time it was taken at.
  TripleBuffer pages_;
  Overlay overlay_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> holding_{false};    // the show has ended; the window stays
  std::atomic<bool> dismissed_{false};  // and a key, a click or a close came
  mutable std::mutex screenshot_mutex_;
  std::filesystem::path last_screenshot_;
  // Lines for standard error from the presenter, said on the show's thread,
  // which knows where the terminal's cursor is (host/terminal.h).
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
  std::atomic<bool> lines_waiting_{false};
  std::mutex keys_mutex_;
  std::vector<uint8_t> keys_;  // bytes for the keyboard, oldest first
  std::atomic<bool> keys_waiting_{false};
  std::atomic<bool> close_requested_{false};
  std::atomic<bool> toggle_requested_{false};
  std::atomic<int> chapter_key_{0};  // the key pressed last, + 1; 0 for none

  std::atomic<bool> fullscreen_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> refresh_hz_{kDefaultRefreshHz};  // the display mode's, again when the window moves
  mutable std::mutex presents_mutex_;
  std::vector<Present> presents_;
  std::thread presenter_;
  std::unique_ptr<ExplorerControls> explorer_;  // null but for --explore

  // The presenter's own.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* sharp_ = nullptr;  // colour view: the picture at whole multiples
  SDL_Texture* console_texture_ = nullptr;
  SDL_Texture* overlay_texture_ = nullptr;
  Screen screen_;
  std::vector<uint8_t> shown_;  // the monitor's picture on the screen, in rgb
  bool changed_ = false;
  std::vector<float> glow_;  // afterglow: each page pixel's brightness, 0 to 1
  pc::Ticks glow_at_ = -1;   // the machine time of the page it was last lit by
  ConsoleCells console_;
  std::vector<uint8_t> console_rgb_;
  bool console_new_ = false;
  Blink console_blink_{};
  std::vector<std::string> overlay_lines_;
  Size overlay_size_{0, 0};
  std::chrono::steady_clock::time_point last_motion_{};
  bool pointer_shown_ = true;
  std::set<int> held_;       // scan codes of keys the show has been sent as down
  std::set<int> host_keys_;  // keys taken by the host whose release it swallows
};

}  // namespace host
