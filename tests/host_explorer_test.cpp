// The window's controls for --explore, fed SDL events by hand: what reaches
// the machine as key bytes and what stays with the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/explorer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Controls {
  host::ExplorerControls controls;
  Bytes sent;
  bool feed(const SDL_Event& e) {
    return controls.handle(e, nullptr, [this](const Bytes& b) { sent.insert(sent.end(), b.begin(), b.end()); });
  }
};

SDL_Event key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event wheel(int y, bool flipped = false) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

SDL_Event motion(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return e;
}

SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A notch of the wheel is a press of the keypad's + (away) or - (toward),
// whichever way the system turns the wheel.
TEST(ExplorerControls, WheelNotchesAreKeypadPlusAndMinus) {
  const struct {
    int y;
    bool flipped;
    Bytes bytes;
  } cases[] = {
      {1, false, {0x4E, 0xCE}},
      {-1, false, {0x4A, 0xCA}},
      {2, false, {0x4E, 0xCE, 0x4E, 0xCE}},
      {1, true, {0x4A, 0xCA}},
      {0, false, {}},
  };
  for (const auto& c : cases) {
    Controls k;
    EXPECT_TRUE(k.feed(wheel(c.y, c.flipped)));
    EXPECT_EQ(k.sent, c.bytes) << c.y << (c.flipped ? " flipped" : "");
  }
}

// The keys the viewer keeps for itself in the show reach the explorer; full
// screen and the screenshot stay with the window; a key still down when the
// focus goes is let go.
TEST(ExplorerControls, KeysGoToTheMachineButTheWindowsOwn) {
  Controls k;
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_SPACE, true)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_SPACE, false)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_PAGEUP, true)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_PAGEUP, false)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_F1, true)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_F1, false)));
  EXPECT_EQ(k.sent, (Bytes{0x39, 0xB9, 0xE0, 0x49, 0xE0, 0xC9, 0x3B, 0xBB}));

  k.sent.clear();
  EXPECT_FALSE(k.feed(key(SDL_SCANCODE_F11, true)));
  EXPECT_FALSE(k.feed(key(SDL_SCANCODE_RETURN, true, KMOD_LALT)));
  EXPECT_FALSE(k.feed(key(SDL_SCANCODE_F12, true)));
  EXPECT_FALSE(k.feed(key(SDL_SCANCODE_PRINTSCREEN, true)));
  EXPECT_TRUE(k.sent.empty());

  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_W, true)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_LSHIFT, true)));
  EXPECT_FALSE(k.feed(window_event(SDL_WINDOWEVENT_FOCUS_LOST)));
  EXPECT_TRUE(k.feed(key(SDL_SCANCODE_W, false)));  // already let go: nothing more
  EXPECT_EQ(k.sent, (Bytes{0x11, 0x2A, 0x91, 0xAA}));
}

// While the mouse is free (after Escape, or without the focus) its moves
// are the window's, which shows the pointer while it moves.
TEST(ExplorerControls, AFreeMouseMovesThePointerNotTheView) {
  Controls k;
  EXPECT_FALSE(k.feed(motion(5, -3)));
  EXPECT_TRUE(k.sent.empty());
}

}  // namespace
