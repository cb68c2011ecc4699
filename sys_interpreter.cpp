// The interpreter of the script: one function per kind of step, the frame
// loop of a run, and the trace.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "sound/modplay_mixer.h"
#include "sys.h"

namespace vorn::show {

int32_t t = 0;

namespace {

std::ostream* g_trace = nullptr;
FirstFrame g_first_frame = nullptr;
const Row* g_row = nullptr;  // the row being run, for the observer
int g_runs_in_row = 0;

// What a pass through the script works with: the show's own globals for
// the show; for the walk that foretells its length, the walk's own, so that
// the walk touches none of the show's.
struct Pass {
  const Calls& calls;
  int32_t& t;
  std::ostream*& trace;
  FirstFrame& first_frame;
  const Row*& row;
  int& runs_in_row;
};

Pass show_pass() { return {calls, t, g_trace, g_first_frame, g_row, g_runs_in_row}; }

void prologue(Pass& p);
void run(Pass& p, std::span<const Row> rows);

// Escape (make code 1) ends the show at once.
void escape_test(Pass& p) {
  if (p.calls.aktkey() == 1) {
    p.calls.ende(0);
    std::abort();  // ende never returns
  }
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::scene: return "scene";
    case Kind::text: return "text";
    case Kind::hidden: return "hidden";
  }
  return "?";
}

bool inside(const Window& w, int32_t clock) { return w.after < clock && clock < w.before; }

void music(Pass& p, const Step& s) {
  // The handle goes to the player unchecked: a missing file arrives as an
  // invalid handle, and the section plays without music.
  p.calls.pmod(p.calls.open(s.file));
  p.calls.MODSetSVolume(255);
  p.calls.MODSetMVolume(140);
  p.calls.timer();
}

void hold(Pass& p, int times, int ms) {
  for (int i = 0; i < times; ++i) {
    p.calls.delay(static_cast<unsigned>(ms));
    escape_test(p);
  }
}

void black(Pass& p) {
  p.calls.clearvs(0);
  p.calls.showvs();
}

void still(Pass& p) {
  p.calls.DrawWorld();  // the clock it returns is not the frame clock
  p.calls.showvs();
}

void page(Pass& p, int picture, int x, int y) {
  p.calls.clearvs(0);
  p.calls.PaintTexts(x, y, picture);
  p.calls.showvs();
}

void overlay(Pass& p, int picture, int x, int y) {
  p.calls.PaintTexts(x, y, picture);
  p.calls.showvs();
}

void fade(Pass& p, int from, int ms) {
  // The volume never reaches 0 before the module is ended.
  for (int v = from; v >= 1; --v) {
    escape_test(p);
    p.calls.MODSetMVolume(v);
    p.calls.delay(static_cast<unsigned>(ms));
  }
  p.calls.modend();
}

// The frame loop. The end test uses the clock of the frame drawn last, at
// the top of the next pass, so the frame that first reaches the end is
// still painted, shown and counted; a run whose end has already passed
// draws nothing.
int run_frames(Pass& p, const Step& s) {
  int counted = 0;
  bool shown = false;
  auto show_and_count = [&] {
    if (s.kind != Kind::hidden) {
      p.calls.showvs();
      if (!shown && p.first_frame && p.row) p.first_frame(*p.row, p.runs_in_row);
      shown = true;
    }
    p.calls.incframe();
    ++counted;
  };
  while (p.t < s.a) {
    p.t = p.calls.DrawWorld();
    if (s.kind == Kind::text) p.calls.clearvs(0);  // drawn and discarded: the scene goes on behind black
    for (const Caption& c : s.captions)
      if (inside(c.window, p.t)) p.calls.PaintTexts(c.x, c.y, c.picture);
    if (s.shown_before_test) {
      show_and_count();
      escape_test(p);
    } else {
      escape_test(p);
      show_and_count();
    }
  }
  return counted;
}

void ending(Pass& p) {
  // The last frame stays on the display while the music fades out; the
  // first volume is 100 of the scale's 140 steps.
  for (int v = 140; v >= 1; --v) {
    p.calls.MODSetMVolume(100 * v / 140);
    p.calls.delay(100);
    escape_test(p);
  }
  p.calls.delay(500);
  p.calls.modend();
}

void trace(Pass& p, int64_t began, const char* format, auto... values) {
  if (!p.trace) return;
  char line[160];
  int n = std::snprintf(line, sizeof line, "%lld ", static_cast<long long>(began));
  if constexpr (sizeof...(values) == 0)
    std::snprintf(line + n, sizeof line - n, "%s", format);  // a step without numbers
  else
    std::snprintf(line + n, sizeof line - n, format, values...);
  // Flushed line by line: an Escape ends the process inside ende, and the
  // trace must hold every step that finished before it.
  *p.trace << line << '\n' << std::flush;
}

// ---- the walk that foretells the show's length -----------------------------

// The rates the show's own code sets: the walk keeps time by them.
constexpr double kPitPerMs = 1193.182;      // the timer's input clock
constexpr double kTickDivisor = 1193;       // as timer() sets it: a tick about every ms
constexpr double kStandardDivisor = 65536;  // the 18.2 Hz the card's output leaves behind
constexpr double kCardHz = 1e6 / 45;        // the player's 22222 Hz as the card's time constant has it

struct Walk {
  Pace pace;
  double now_ms = 0;
  double clock = 0;  // the scene clock in ticks
  double ticks_per_ms = kPitPerMs / kStandardDivisor;
  bool music = false;  // a module plays on the card
};
Walk g_walk{};

double scene_ticks_per_ms() {
  if (!g_walk.music) return g_walk.ticks_per_ms;
  // The player takes the timer's interrupt and hands it on to the scene
  // clock only while the card plays the first half of its ring with the
  // second mixed already: half the ticks, less the one each round that mixes.
  return g_walk.ticks_per_ms / 2 - kCardHz / kRingBytes / 1000;
}

void pass(double ms) {
  g_walk.clock += scene_ticks_per_ms() * ms;
  g_walk.now_ms += ms;
}

Calls walk_calls() {
  Calls c{};
  c.TARQinit = c.InitGrafix = c.inithrc = c.showvs = [] {};
  c.LoadWorld = c.DirectModifier = c.setaspect = c.clearvs = c.MODSetSVolume = c.MODSetMVolume = [](int) {};
  c.PaintTexts = [](int, int, int) {};
  c.DrawWorld = [] { return static_cast<int32_t>(g_walk.clock); };
  c.starttimer = [](int) { g_walk.clock = 0; };
  c.open = [](const char*) { return 0; };
  c.pmod = [](int) { return g_walk.music = g_walk.pace.card, 1; };
  c.modend = [] {
    if (!g_walk.music) return;
    g_walk.music = false;
    g_walk.ticks_per_ms = kPitPerMs / kStandardDivisor;
  };
  c.timer = [] { g_walk.ticks_per_ms = kPitPerMs / kTickDivisor; };
  c.aktkey = [] { return uint16_t{0}; };
  c.incframe = [] { pass(g_walk.pace.frame_ms); };
  c.delay = [](unsigned ms) { pass(ms); };
  c.ende = [](uint8_t) { std::abort(); };  // never called: no key is pressed on the walk
  c.now_ms = [] { return static_cast<int64_t>(g_walk.now_ms); };
  return c;
}

}  // namespace

int64_t length_ms(const Pace& pace, std::ostream* steps) {
  g_walk = Walk{.pace = pace};
  const Calls walk = walk_calls();
  int32_t clock = 0;
  FirstFrame no_observer = nullptr;
  const Row* row = nullptr;
  int runs = 0;
  Pass p{walk, clock, steps, no_observer, row, runs};
  prologue(p);
  run(p, script());
  return std::llround(g_walk.now_ms);
}

void set_trace(std::ostream* out) { g_trace = out; }
void set_first_frame_observer(FirstFrame observer) { g_first_frame = observer; }

void globals_reset() {
  t = 0;
  g_trace = nullptr;
  g_first_frame = nullptr;
  g_row = nullptr;
  g_runs_in_row = 0;
}

namespace {

void run_step(Pass& p, const Step& s) {
  int64_t began = p.calls.now_ms();
  switch (s.op) {
    case Op::music: music(p, s); return trace(p, began, "music %s", s.file);
    case Op::start:
      p.calls.starttimer(s.a);
      p.t = 0;
      return trace(p, began, "start %d", s.a);
    case Op::aspect: p.calls.setaspect(s.a); return trace(p, began, "aspect %d", s.a);
    case Op::wait: p.calls.delay(static_cast<unsigned>(s.a)); return trace(p, began, "wait %d", s.a);
    case Op::hold: hold(p, s.a, s.b); return trace(p, began, "hold %d %d", s.a, s.b);
    case Op::black: black(p); return trace(p, began, "black");
    case Op::still: still(p); return trace(p, began, "still");
    case Op::page: page(p, s.a, s.b, s.c); return trace(p, began, "page %d %d %d", s.a, s.b, s.c);
    case Op::overlay: overlay(p, s.a, s.b, s.c); return trace(p, began, "overlay %d %d %d", s.a, s.b, s.c);
    case Op::modifier: p.calls.DirectModifier(0); return trace(p, began, "modifier");
    case Op::fade: fade(p, s.a, s.b); return trace(p, began, "fade %d %d", s.a, s.b);
    case Op::run: {
      ++p.runs_in_row;
      int counted = run_frames(p, s);
      return trace(p, began, "run %d %s frames=%d clock=%d", s.a, kind_name(s.kind), counted, static_cast<int>(p.t));
    }
    case Op::draw: p.calls.DrawWorld(); return trace(p, began, "draw");
    case Op::paint: p.calls.PaintTexts(s.b, s.c, s.a); return trace(p, began, "paint %d %d %d", s.a, s.b, s.c);
    case Op::show: p.calls.showvs(); return trace(p, began, "show");
    case Op::ending: ending(p); return trace(p, began, "ending");
  }
}

void run(Pass& p, std::span<const Row> rows) {
  for (const Row& row : rows) {
    p.row = &row;
    p.runs_in_row = 0;
    for (const Step& step : row.steps) run_step(p, step);
  }
  p.row = nullptr;
}

void prologue(Pass& p) {
  p.calls.TARQinit();
  p.calls.InitGrafix();
  p.calls.inithrc();  // the monochrome adapter goes to graphics mode
  p.calls.delay(1000);
  p.calls.setaspect(128);
}

}  // namespace

void run_step(const Step& s) {
  Pass p = show_pass();
  run_step(p, s);
}

void run(std::span<const Row> rows) {
  Pass p = show_pass();
  run(p, rows);
}

void prologue() {
  Pass p = show_pass();
  prologue(p);
}

}  // namespace vorn::show
