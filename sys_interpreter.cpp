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
// --start: the row to reach, and whether the show is still on its way there.
int g_start = 0;
void (*g_reached)() = nullptr;
bool g_skipping = false;

// Escape (make code 1) ends the show at once.
void escape_test() {
  if (calls.aktkey() == 1) {
    calls.ende(0);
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

void music(const Step& s) {
  // The handle goes to the player unchecked: a missing file arrives as an
  // invalid handle, and the section plays without music.
  calls.pmod(calls.open(s.file));
  calls.MODSetSVolume(255);
  calls.MODSetMVolume(140);
  calls.timer();
}

void hold(int times, int ms) {
  for (int i = 0; i < times; ++i) {
    calls.delay(static_cast<unsigned>(ms));
    escape_test();
  }
}

void black() {
  calls.clearvs(0);
  calls.showvs();
}

void still() {
  calls.DrawWorld();  // the clock it returns is not the frame clock
  calls.showvs();
}

void page(int picture, int x, int y) {
  calls.clearvs(0);
  calls.PaintTexts(x, y, picture);
  calls.showvs();
}

void overlay(int picture, int x, int y) {
  calls.PaintTexts(x, y, picture);
  calls.showvs();
}

void fade(int from, int ms) {
  // The volume never reaches 0 before the module is ended.
  for (int v = from; v >= 1; --v) {
    escape_test();
    calls.MODSetMVolume(v);
    calls.delay(static_cast<unsigned>(ms));
  }
  calls.modend();
}

// On the way to the start row a run's frames are counted, not drawn, all
// but its last: the scene clock and the animation are the timer's work, not
// the drawing's, and in the machine's time nothing moves while a frame is
// drawn. Whether this frame was one of them.
bool counted_without_drawing(const Step& s) {
  if (!g_skipping) return false;
  const int32_t clock = calls.scene_clock();
  if (clock >= s.a) return false;  // the last frame, which the steps after the run may show
  t = clock;
  if (s.shown_before_test) {
    calls.incframe();
    escape_test();
  } else {
    escape_test();
    calls.incframe();
  }
  return true;
}

// The frame loop. The end test uses the clock of the frame drawn last, at
// the top of the next pass, so the frame that first reaches the end is
// still painted, shown and counted; a run whose end has already passed
// draws nothing.
int run_frames(const Step& s) {
  int counted = 0;
  bool shown = false;
  auto show_and_count = [&] {
    if (s.kind != Kind::hidden) {
      calls.showvs();
      if (!shown && g_first_frame && g_row && !g_skipping) g_first_frame(*g_row, g_runs_in_row);
      shown = true;
    }
    calls.incframe();
    ++counted;
  };
  while (t < s.a) {
    if (counted_without_drawing(s)) {
      ++counted;
      continue;
    }
    t = calls.DrawWorld();
    if (s.kind == Kind::text) calls.clearvs(0);  // drawn and discarded: the scene goes on behind black
    for (const Caption& c : s.captions)
      if (inside(c.window, t)) calls.PaintTexts(c.x, c.y, c.picture);
    if (s.shown_before_test) {
      show_and_count();
      escape_test();
    } else {
      escape_test();
      show_and_count();
    }
  }
  return counted;
}

void ending() {
  // The last frame stays on the display while the music fades out; the
  // first volume is 100 of the scale's 140 steps.
  for (int v = 140; v >= 1; --v) {
    calls.MODSetMVolume(100 * v / 140);
    calls.delay(100);
    escape_test();
  }
  calls.delay(500);
  calls.modend();
}

void trace(int64_t began, const char* format, auto... values) {
  if (!g_trace || g_skipping) return;
  char line[160];
  int n = std::snprintf(line, sizeof line, "%lld ", static_cast<long long>(began));
  if constexpr (sizeof...(values) == 0)
    std::snprintf(line + n, sizeof line - n, "%s", format);  // a step without numbers
  else
    std::snprintf(line + n, sizeof line - n, format, values...);
  // Flushed line by line: an Escape ends the process inside ende, and the
  // trace must hold every step that finished before it.
  *g_trace << line << '\n' << std::flush;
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
  c.DrawWorld = c.scene_clock = [] { return static_cast<int32_t>(g_walk.clock); };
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

int64_t length_ms(const Pace& pace) {
  const Calls real = calls;
  const int32_t clock_before = t;
  const FirstFrame observer = g_first_frame;
  const int start = g_start;
  void (*const reached)() = g_reached;
  g_walk = Walk{.pace = pace};
  calls = walk_calls();
  g_first_frame = nullptr;
  g_start = 0;
  g_reached = nullptr;
  prologue();
  run(script());
  calls = real;
  t = clock_before;
  g_first_frame = observer;
  g_start = start;
  g_reached = reached;
  return std::llround(g_walk.now_ms);
}

void set_trace(std::ostream* out) { g_trace = out; }

int row_index(std::string_view label) {
  const std::vector<Row>& rows = script();
  for (size_t i = 0; i < rows.size(); ++i)
    if (label == rows[i].label) return static_cast<int>(i);
  return -1;
}

int current_row() {
  const std::vector<Row>& rows = script();
  const bool in_script = g_row && g_row >= rows.data() && g_row < rows.data() + rows.size();
  return in_script ? static_cast<int>(g_row - rows.data()) : -1;
}

void set_start(int first, void (*reached)()) {
  g_start = first > 0 ? first : 0;
  g_reached = reached;
}
void set_first_frame_observer(FirstFrame observer) { g_first_frame = observer; }

void globals_reset() {
  t = 0;
  g_trace = nullptr;
  g_first_frame = nullptr;
  g_row = nullptr;
  g_runs_in_row = 0;
  g_start = 0;
  g_reached = nullptr;
  g_skipping = false;
}

void run_step(const Step& s) {
  int64_t began = calls.now_ms();
  switch (s.op) {
    case Op::music: music(s); return trace(began, "music %s", s.file);
    case Op::start:
      calls.starttimer(s.a);
      t = 0;
      return trace(began, "start %d", s.a);
    case Op::aspect: calls.setaspect(s.a); return trace(began, "aspect %d", s.a);
    case Op::wait: calls.delay(static_cast<unsigned>(s.a)); return trace(began, "wait %d", s.a);
    case Op::hold: hold(s.a, s.b); return trace(began, "hold %d %d", s.a, s.b);
    case Op::black: black(); return trace(began, "black");
    case Op::still: still(); return trace(began, "still");
    case Op::page: page(s.a, s.b, s.c); return trace(began, "page %d %d %d", s.a, s.b, s.c);
    case Op::overlay: overlay(s.a, s.b, s.c); return trace(began, "overlay %d %d %d", s.a, s.b, s.c);
    case Op::modifier: calls.DirectModifier(0); return trace(began, "modifier");
    case Op::fade: fade(s.a, s.b); return trace(began, "fade %d %d", s.a, s.b);
    case Op::run: {
      ++g_runs_in_row;
      int counted = run_frames(s);
      return trace(began, "run %d %s frames=%d clock=%d", s.a, kind_name(s.kind), counted, static_cast<int>(t));
    }
    case Op::draw: calls.DrawWorld(); return trace(began, "draw");
    case Op::paint: calls.PaintTexts(s.b, s.c, s.a); return trace(began, "paint %d %d %d", s.a, s.b, s.c);
    case Op::show: calls.showvs(); return trace(began, "show");
    case Op::ending: ending(); return trace(began, "ending");
  }
}

void run(std::span<const Row> rows) {
  // A start row only applies to the script itself, not to rows of a test.
  const bool whole_script = rows.data() == script().data();
  const size_t first = whole_script ? static_cast<size_t>(g_start) : 0;
  g_skipping = first > 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (whole_script && i == first) {
      g_skipping = false;
      if (g_reached) g_reached();
    }
    g_row = &rows[i];
    g_runs_in_row = 0;
    for (const Step& step : rows[i].steps) run_step(step);
  }
  g_row = nullptr;
  g_skipping = false;
}

void prologue() {
  calls.TARQinit();
  calls.InitGrafix();
  calls.inithrc();  // the monochrome adapter goes to graphics mode
  calls.delay(1000);
  calls.setaspect(128);
}

}  // namespace vorn::show
