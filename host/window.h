// The window: the monochrome monitor on the desktop, and the keyboard.
//
// The whole 720 x 348 page is shown stretched to a 4:3 picture in the
// phosphor colour (in the colour view: the VGA's 320 x 200 picture, with
// sharp pixels), scaled to the window with black bars where the window's
// shape differs. The picture is refreshed from page memory about 50 times a
// second of host time, whenever the machine passes a delivery point, the
// show drawing as fast as it can in between, as it did on the original.
// SDL events are taken at the same time: keys become scan codes of set 1
// for the keyboard interface; Alt+Enter and F11 toggle full screen and stay
// with the host; closing the window presses Escape for the show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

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

class Window : public Service {
 public:
  static constexpr int64_t kRefreshMs = 20;  // 50 Hz, the monitor's rate

  // A window on the machine, or null when there is no display (said in one
  // line on standard error).
  static std::unique_ptr<Window> open(pc::Machine& machine, Phosphor phosphor);
  ~Window() override;

  // Draws the displayed picture now and shows it.
  void refresh();
  void toggle_fullscreen();
  bool fullscreen() const;

 private:
  Window(pc::Machine& machine, Phosphor phosphor);
  bool create();
  void poll();
  void handle(const SDL_Event& event);
  void key(int sdl_scancode, bool pressed, bool alt);
  void release_held_keys();
  void draw();
  void make_sharp();

  pc::Machine& machine_;
  Rgb lit_;
  pc::View view_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* sharp_ = nullptr;  // colour view: the picture at whole multiples
  Screen screen_;
  int64_t next_refresh_ms_ = 0;
  std::set<int> held_;         // scan codes of keys the show has seen go down
  std::set<int> host_keys_;    // keys taken by the host whose release it swallows
  int poll_hook_ = -1;
};

}  // namespace host
