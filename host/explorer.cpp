#include "host/explorer.h"

#include <SDL.h>

#include "host/host_keys.h"
#include "host/window.h"
#include "pc/dos.h"

namespace host {

namespace {

// The keypad's + and -, which the explorer takes as the focal distance keys.
constexpr pc::KeyCode kPadPlus{0x4E}, kPadMinus{0x4A};

}  // namespace

void ExplorerControls::hold_mouse(bool on) { held_ = SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 && on; }

bool ExplorerControls::handle(const SDL_Event& event, SDL_Window* window, const Send& send) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) hold_mouse(true);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        hold_mouse(false);
        release_keys(send);  // a key let go in another window would stay down
      }
      return false;  // the window has its own use for these
    case SDL_MOUSEBUTTONDOWN:
      if (!held_ && SDL_GetKeyboardFocus() == window) hold_mouse(true);
      return true;
    case SDL_MOUSEMOTION:
      // A free mouse is the window's, which shows the pointer while it moves.
      if (!held_) return false;
      dx_.fetch_add(event.motion.xrel);
      dy_.fetch_add(event.motion.yrel);
      return true;
    case SDL_MOUSEWHEEL: {
      int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      for (; steps != 0; steps += steps > 0 ? -1 : 1)
        for (bool pressed : {true, false}) send(key_bytes(steps > 0 ? kPadPlus : kPadMinus, pressed));
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: return key(event, send);
  }
  return false;
}

bool ExplorerControls::key(const SDL_Event& event, const Send& send) {
  const bool down = event.type == SDL_KEYDOWN;
  const int sdl = event.key.keysym.scancode;
  // The window's own keys (full screen, the screenshot) are left to it.
  const char* name = SDL_GetScancodeName(event.key.keysym.scancode);
  if (auto action = host_action_for(name ? name : "", (event.key.keysym.mod & KMOD_ALT) != 0);
      action && kept_in_explorer(*action))
    return false;
  if (sdl == SDL_SCANCODE_ESCAPE && down && held_) {
    hold_mouse(false);
    escape_taken_ = true;
    return true;
  }
  if (sdl == SDL_SCANCODE_ESCAPE && escape_taken_) {
    if (!down) escape_taken_ = false;
    return true;
  }
  auto code = scan_code_for(sdl);
  if (!code) return true;
  if (down)
    held_keys_.insert(sdl);  // held keys repeat their make code, as the keyboard's typematic did
  else if (!held_keys_.erase(sdl))
    return true;
  send(key_bytes(*code, down));
  return true;
}

void ExplorerControls::release_keys(const Send& send) {
  for (int sdl : held_keys_) send(key_bytes(*scan_code_for(sdl), false));
  held_keys_.clear();
}

void ExplorerControls::poll(pc::Machine& machine) {
  if (int dx = dx_.exchange(0), dy = dy_.exchange(0); dx || dy) machine.dos().mouse_moved(dx, dy);
}

}  // namespace host
