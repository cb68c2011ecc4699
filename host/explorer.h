// The window's side of --explore: mouse look with the mouse held in relative
// mode while the window has the focus (a click takes it back), the wheel as
// the focal distance keys, Escape that first frees the mouse (a second one
// reaches the explorer, which leaves). Every other key but the window's own
// (full screen, the screenshot) goes to the machine from here, so that keys
// the viewer keeps for itself in the show (Space, Page Up and Down, F1) are
// the explorer's.
//
// The presenter's thread sees the events; the motion reaches the mouse
// driver's counters on the show's thread, at the window's poll.
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <vector>

#include "pc/machine.h"

struct SDL_Window;
union SDL_Event;

namespace host {

class ExplorerControls {
 public:
  using Send = std::function<void(const std::vector<uint8_t>&)>;
  // The presenter's thread, before the window's own handling: whether the
  // event was taken here. Key bytes go to the machine through `send`.
  bool handle(const SDL_Event& event, SDL_Window* window, const Send& send);
  // The show's thread.
  void poll(pc::Machine& machine);

 private:
  void hold_mouse(bool on);
  bool key(const SDL_Event& event, const Send& send);
  void release_keys(const Send& send);

  std::atomic<int> dx_{0}, dy_{0};
  // The presenter's own.
  bool held_ = false;
  bool escape_taken_ = false;  // its release is swallowed too
  std::set<int> held_keys_;    // SDL scan codes sent to the machine as down
};

}  // namespace host
