// The window: the monochrome monitor on the desktop, and the keyboard.
//
// The whole 720 x 348 page is shown stretched to a 4:3 picture in the
// phosphor colour (in the colour view: the VGA's 320 x 200 picture, with
// sharp pixels), scaled to the window with black bars where the window's
// shape differs.
//
// Two threads share the work, so that the show never waits on the display:
//   the show's thread  at its delivery points takes a copy of the displayed
//                      page (at most once a millisecond of host time) and
//                      hands it on; it also feeds the keyboard the bytes of
//                      the keys the presenter saw;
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
// Keys become scan codes of set 1 for the keyboard interface; Alt+Enter and
// F11 toggle full screen and stay with the host; closing the window ends the
// show as Escape does (host/end_request.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "host/end_request.h"
#include "host/explorer.h"
#include "host/monitor.h"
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

// The window's first size for a desktop whose usable area is w x h: the
// largest 4:3 size within 90 % of it, at most 960 x 720 and at least
// 320 x 240.
struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};
Size window_size(int usable_width, int usable_height);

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

class Window : public Service {
 public:
  static constexpr int kDefaultRefreshHz = 60;
  // The show's thread hands on a page at most this often.
  static constexpr int64_t kPageEveryUs = 1000;

  // A window on the machine, or null when there is no display (said in one
  // line on standard error).
  // With `explorer`, the mouse, the wheel, Escape and F12 work as --explore
  // wants them (host/explorer.h).
  static std::unique_ptr<Window> open(pc::Machine& machine, Phosphor phosphor, bool explorer = false);
  ~Window() override;
  void finish(pc::Machine& machine, int status) override;

  // Any thread; done by the presenter at its next refresh.
  void toggle_fullscreen() { toggle_requested_.store(true); }
  bool fullscreen() const { return fullscreen_.load(); }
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
  Window(pc::Machine& machine, Phosphor phosphor, bool explorer);

  // The show's thread.
  void poll();
  static size_t picture_bytes(pc::View view);
  void hand_on_page();
  // The presenter's thread.
  void run_presenter();
  std::string create();
  void destroy();
  void handle(const SDL_Event& event);
  void key(int sdl_scancode, bool pressed, bool alt);
  void release_held_keys();
  void send(const std::vector<uint8_t>& bytes);
  void read_refresh_rate();
  void make_sharp();
  void draw();
  void present();

  pc::Machine& machine_;
  Rgb lit_;
  pc::View view_;
  EndRequest end_;
  int poll_hook_ = -1;
  int64_t last_page_us_ = 0;

  // Between the two threads.
  TripleBuffer pages_;
  std::mutex keys_mutex_;
  std::vector<uint8_t> keys_;  // bytes for the keyboard, oldest first
  std::atomic<bool> keys_waiting_{false};
  std::atomic<bool> close_requested_{false};
  std::atomic<bool> toggle_requested_{false};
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
  Screen screen_;
  std::vector<uint8_t> shown_;  // the picture on the screen, in rgb
  bool changed_ = false;
  std::set<int> held_;       // scan codes of keys the show has been sent as down
  std::set<int> host_keys_;  // keys taken by the host whose release it swallows
};

}  // namespace host
