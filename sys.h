// The show: the demo script and the preloading of its scenes.
//
// The script is a table of rows, each a list of steps, run left to right by
// a small interpreter; the rows read like the show's running order. Every
// call the script makes into the engine, the display, the sound and the
// system goes through one table of function pointers, so that tests can put
// stand-ins in place of the real ones (a DrawWorld that returns chosen clock
// values, an aktkey that presses Escape at a chosen moment).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <span>
#include <vector>

#include "sys_explore.h"

namespace vorn {

// The show's entry point. It never returns: every end goes through ende().
[[noreturn]] void main();

// Loads scenes 0 to 37 (all but 4) with their textures before the show,
// rewriting one progress figure in place; ends the program through ende(1)
// when the largest free block falls below 500 KB.
void Loadmap();

namespace show {

// What a run puts on the display: the scene, a black picture with captions
// over it (the scene goes on behind it), or nothing at all.
enum class Kind { scene, text, hidden };

// A caption's clock window, after < t < before. The bounds are wider than
// the clock so that an open side holds for every clock value.
struct Window {
  int64_t after, before;
};
constexpr Window all{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
constexpr Window below(int32_t b) { return {all.after, b}; }
constexpr Window above(int32_t a) { return {a, all.before}; }
constexpr Window between(int32_t a, int32_t b) { return {a, b}; }

// Text picture `picture` at (x, y), painted on every frame whose clock lies
// in the window.
struct Caption {
  int picture, x, y;
  Window window;
};

enum class Op {
  music,
  start,
  aspect,
  wait,
  hold,
  black,
  still,
  page,
  overlay,
  modifier,
  fade,
  run,
  draw,
  paint,
  show,
  ending
};

struct Step {
  Op op;
  // By op: start n; aspect a; wait ms; hold k, ms; page, overlay and paint
  // picture, x, y; fade v, ms; run end.
  int a = 0, b = 0, c = 0;
  const char* file = nullptr;  // music
  Kind kind = Kind::scene;     // run
  std::vector<Caption> captions = {};
  // The opening run shows and counts each frame before its Escape test.
  bool shown_before_test = false;
};

struct Row {
  const char* label;  // "1.1" ... "6.1"
  std::vector<Step> steps;
};

// The six sections of the show, row by row.
const std::vector<Row>& script();

// Every call the script makes. `calls` starts out holding the real ones.
struct Calls {
  void (*TARQinit)();
  void (*InitGrafix)();
  void (*inithrc)();
  void (*LoadWorld)(int scene);
  int32_t (*DrawWorld)();
  void (*starttimer)(int scene);
  void (*DirectModifier)(int mode);
  void (*setaspect)(int value);
  void (*clearvs)(int colour);
  void (*showvs)();
  void (*PaintTexts)(int x, int y, int picture);
  int (*open)(const char* path);
  int (*pmod)(int file);
  void (*modend)();
  void (*MODSetSVolume)(int volume);
  void (*MODSetMVolume)(int volume);
  void (*timer)();
  uint16_t (*aktkey)();
  void (*incframe)();
  void (*delay)(unsigned ms);
  void (*ende)(uint8_t code);  // must not return
  int64_t (*now_ms)();         // since the program started, for the trace
};
Calls real_calls();
extern Calls calls;

// The frame clock: the scene clock the last counted frame returned.
extern int32_t t;

// Runs the prologue (start-up, angle tables, graphics mode, one second,
// focal distance 128) and then the rows.
void prologue();
void run(std::span<const Row> rows);
void run_step(const Step& step);

// Where the trace goes, one line per finished step: null for none.
void set_trace(std::ostream* out);

// Called once for every run that shows a frame, right after its first frame
// is on the display (vs still holds it): the row, and the run's number
// within the row counted from 1.
using FirstFrame = void (*)(const Row& row, int run);
void set_first_frame_observer(FirstFrame observer);

// Puts the frame clock back to 0 and takes away the trace and the observer,
// for a second run in one process (the tests).
void globals_reset();

// How fast the machine the show runs on moves, for a walk that foretells
// the show's length.
struct Pace {
  double frame_ms;  // the time a counted frame takes (virtual time: one frame period)
  bool card;        // the music plays on a sound card, which halves the scene clock's rate
};

// The whole show's length in ms, from its start to its end without Escape:
// the prologue and the script walked through with stand-in calls that only
// keep time and do nothing else. Waits, holds and fades take their exact
// time; a run lasts as many frames as a steady scene clock needs to reach
// its end, so the figure is an estimate within a few frames per run.
// `steps`, when given, receives the walk's steps at the times it foretells,
// as a trace would. The walk has stand-ins, a frame clock and a row of its
// own: it touches none of the show's globals (the calls, the frame clock,
// the trace, the first-frame observer), and writes to no output but `steps`.
int64_t length_ms(const Pace& pace, std::ostream* steps = nullptr);

}  // namespace show
}  // namespace vorn
