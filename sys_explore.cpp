// The explorer's program: set-up, its interrupt handlers, the frame loop and
// the keys.
#include "sys_explore.h"

#include <algorithm>
#include <cstdio>

#include "grafik/animation.h"
#include "grafik/hrc.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "sound/modplay_mixer.h"
#include "sound/soundmod_module.h"
#include "sound/soundmod_setup.h"
#include "sys.h"
#include "sys_explore_camera.h"
#include "sys_explore_text.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/ports.h"
#include "system/system.h"
#include "system/vga.h"

namespace vorn::explore {

namespace {

constexpr uint16_t kCodeSelector = 0x0177;                       // the program's code segment, as the show's hooks
constexpr int64_t kStatusMs = 3000;                              // the status line stays 3 s after a change
constexpr double kMickey = 0.15 * 3.14159265358979323846 / 180;  // radians of turn a mickey
constexpr double kFaster = 4;                                    // with Shift held
constexpr int kNeverLoadedByShow = 4;                            // the show never loads scene 5

// Keys as the handler files them: the make code, plus 0x80 after the 0xE0
// prefix of the extended block.
namespace key {
constexpr int kEscape = 0x01, kMinus = 0x0C, kEquals = 0x0D, kTab = 0x0F, kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13,
              kA = 0x1E, kS = 0x1F, kD = 0x20, kLeftShift = 0x2A, kRightShift = 0x36, kSpace = 0x39, kF1 = 0x3B,
              kPadMinus = 0x4A, kPadPlus = 0x4E, kPad8 = 0x48, kPad4 = 0x4B, kPad6 = 0x4D, kPad2 = 0x50;
constexpr int kPrefix = 0xE0;    // sent before a key of the extended block
constexpr int kExtended = 0x80;  // where such a key is filed
constexpr int kUp = kExtended | 0x48, kLeft = kExtended | 0x4B, kRight = kExtended | 0x4D, kDown = kExtended | 0x50,
              kPageUp = kExtended | 0x49, kPageDown = kExtended | 0x51;
}  // namespace key

// ---- what the show does with each scene --------------------------------------

struct Shown {
  std::string rows;             // "2.5 2.6 5.2"
  int aspect = 0;               // the focal distance of its first picture
  int32_t end = 0;              // the clock at which its last run ends
  const char* music = nullptr;  // the module of the section that first shows it
};

const std::array<Shown, kSceneSlots>& shown() {
  static const std::array<Shown, kSceneSlots> table = [] {
    std::array<Shown, kSceneSlots> t{};
    int aspect = 128;  // set by the prologue
    int current = -1;  // the scene the last start step made current
    const char* music = nullptr;
    for (const show::Row& row : show::script())
      for (const show::Step& s : row.steps) {
        if (s.op == show::Op::aspect) aspect = s.a;
        if (s.op == show::Op::music) music = s.file;
        if (s.op == show::Op::start) current = s.a;
        const bool draws = s.op == show::Op::run || s.op == show::Op::still || s.op == show::Op::draw;
        if (!draws || current < 0 || current >= kSceneSlots) continue;
        Shown& sh = t[current];
        if (sh.aspect == 0) sh.aspect = aspect, sh.music = music;
        if (sh.rows.empty() || sh.rows.substr(sh.rows.rfind(' ') + 1) != row.label) {
          if (!sh.rows.empty()) sh.rows += ' ';
          sh.rows += row.label;
        }
        if (s.op == show::Op::run) sh.end = std::max(sh.end, s.a);
      }
    return t;
  }();
  return table;
}

// ---- state -----------------------------------------------------------------

Start g_start;

// Written by the keyboard handler, read by the main program.
bool g_held[256];
uint8_t g_presses[256];  // make codes of keys that were up
bool g_extended;
// Read by the timer handler.
bool g_paused;

pc::FarPtr g_prev_tick, g_prev_keyboard;
int g_slot;
FreeCamera g_camera;  // what the frames are drawn from unless the scene's path is followed
bool g_following;
Vec3 g_pos, g_ang;                 // the camera in doubles; g_camera holds them as the film would
std::optional<Heading> g_heading;  // once the user has turned
Box g_reach;
double g_speed;  // units a second
int g_aspect;    // index into kFocalDistances
bool g_help;
int64_t g_status_until;  // machine ms
const char* g_music;     // the module playing, or null
uint8_t g_ink, g_paper;

// ---- interrupt handlers ----------------------------------------------------

void tick() {
  // A paused scene keeps its clock, its moves and its morph list as the last
  // tick left them.
  if (!g_paused) move_world();
  ++clock_ticks;
}

void keyboard() {
  const uint8_t b = inp(0x60);
  const uint8_t control = inp(0x61);
  outp(0x61, static_cast<uint8_t>(control | 0x80));
  outp(0x61, static_cast<uint8_t>(control & 0x7F));
  outp(0x20, 0x20);
  if (b == key::kPrefix) {
    g_extended = true;
    return;
  }
  const int k = (b & 0x7F) | (g_extended ? key::kExtended : 0);
  g_extended = false;
  const bool down = !(b & kScanBreak);
  // A held key repeats its make code; only the first counts as a press.
  if (down && !g_held[k] && g_presses[k] < 255) ++g_presses[k];
  g_held[k] = down;
}

bool held(int k) { return g_held[k]; }
bool took(int k) {
  if (!g_presses[k]) return false;
  --g_presses[k];
  return true;
}

// ---- the camera ------------------------------------------------------------

void sync_camera() {
  for (int k = 0; k < 3; ++k) {
    g_camera.pos[k] = static_cast<float>(g_pos[k]);
    g_camera.ang[k] = static_cast<float>(g_ang[k]);
  }
}

// The scene's path hands the camera over where it stands.
void take_over() {
  const Film& film = lworld[g_slot].film;
  for (int k = 0; k < 3; ++k) g_pos[k] = film.pos[k], g_ang[k] = film.ang[k];
  g_pos = clamp_to(g_pos, g_reach);
  g_heading.reset();
  g_following = false;
  free_camera = &g_camera;
}

double axis(int plus, int plus_too, int minus, int minus_too) {
  return (held(plus) || held(plus_too) ? 1 : 0) - (held(minus) || held(minus_too) ? 1 : 0);
}

void steer(double seconds) {
  int16_t mx = 0, my = 0;
  dpmi::mouse_motion(mx, my);
  const double forward =
      axis(key::kW, key::kUp, key::kS, key::kDown) + axis(key::kPad8, key::kPad8, key::kPad2, key::kPad2);
  const double right =
      axis(key::kD, key::kRight, key::kA, key::kLeft) + axis(key::kPad6, key::kPad6, key::kPad4, key::kPad4);
  const double up = axis(key::kE, key::kPageUp, key::kQ, key::kPageDown);
  if (!forward && !right && !up && !mx && !my) return;
  if (g_following) take_over();
  if (mx || my) {
    if (!g_heading) g_heading = heading_of(g_ang);
    g_heading->yaw -= mx * kMickey;
    g_heading->pitch = std::clamp(g_heading->pitch + my * kMickey, -kMaxPitch, kMaxPitch);
    g_ang = angles_of(*g_heading);
  }
  const Axes a = axes_of(g_ang);
  const double step = g_speed * seconds * (held(key::kLeftShift) || held(key::kRightShift) ? kFaster : 1);
  for (int k = 0; k < 3; ++k) g_pos[k] += step * (forward * a.forward[k] + right * a.right[k]);
  g_pos[1] -= step * up;  // y grows downward
  g_pos = clamp_to(g_pos, g_reach);
  sync_camera();
}

// ---- scenes ----------------------------------------------------------------

bool loaded(int slot) { return slot >= 0 && slot < kSceneSlots && lworld[slot].srcpoly != nullptr; }

void load_scenes() {
  // In the show's order, so that the palette is the one the show's colour
  // view ends up with; then the scene the show leaves out, if it is there.
  for (int i = 0; i < kLastScene; ++i)
    if (i != kNeverLoadedByShow) LoadWorld(i);
  char name[32];
  std::snprintf(name, sizeof name, "data/scene%d.wrl", kNeverLoadedByShow + 1);
  if (int h = dpmi::open(name); h >= 0) {
    dpmi::close(h);
    LoadWorld(kNeverLoadedByShow);
  }
}

std::string status_line() {
  const Shown& sh = shown()[g_slot];
  std::string line = "SCENE " + std::to_string(g_slot + 1);
  line +=
      sh.rows.empty() ? "  NOT IN THE SHOW" : (sh.rows.find(' ') == std::string::npos ? "  ROW " : "  ROWS ") + sh.rows;
  line += "  FOCAL " + std::to_string(kFocalDistances[g_aspect]);
  if (g_paused) line += "  PAUSED";
  if (g_following) line += "  ON ITS PATH";
  return line;
}

void report() {
  con::printf("Vorn explorer: %s\n", status_line().c_str());
  g_status_until = clock_ms() + kStatusMs;
}

void set_focal(int index) {
  g_aspect = std::clamp(index, 0, static_cast<int>(std::size(kFocalDistances)) - 1);
  setaspect(kFocalDistances[g_aspect]);
}

// The section's module, as the script starts it; the scene clock then runs
// at about half the timer's rate while the card plays, as in the show.
void play_music_of(int slot) {
  const char* file = shown()[slot].music;
  if (!file || file == g_music) return;
  if (g_music) modend();
  g_music = file;
  pmod(dpmi::open(file));  // a missing file: no music, as in the show
  MODSetSVolume(255);
  MODSetMVolume(140);
  timer();
}

void enter(int slot, const std::optional<std::array<int32_t, 6>>& camera) {
  g_slot = slot;
  play_music_of(slot);
  starttimer(slot);
  const int aspect = aspect_of(slot);
  set_focal(static_cast<int>(std::find(std::begin(kFocalDistances), std::end(kFocalDistances), aspect) -
                             std::begin(kFocalDistances)));
  const World& w = lworld[slot];
  const Box scene = bounds_of(w);
  g_reach = reach_of(scene);
  double side = 0;
  for (int k = 0; k < 3; ++k) side = std::max(side, scene.hi[k] - scene.lo[k]);
  g_speed = std::max(side / 8, 100.0);
  for (int k = 0; k < 3; ++k) {
    g_pos[k] = camera ? (*camera)[k] : w.film0.pos[k];
    g_ang[k] = camera ? (*camera)[3 + k] : w.film0.ang[k];
  }
  const Vec3 inside = clamp_to(g_pos, g_reach);
  if (inside != g_pos)
    con::printf("Vorn explorer: the camera is kept within %d units of the scene.\n",
                static_cast<int>(g_reach.hi[0] - scene.hi[0]));
  g_pos = inside;
  g_heading.reset();
  g_following = false;
  free_camera = &g_camera;
  sync_camera();
  report();
}

void next_scene(int direction) {
  int slot = g_slot;
  do slot = (slot + direction + kSceneSlots) % kSceneSlots;
  while (!loaded(slot));
  enter(slot, std::nullopt);
}

// ---- keys ------------------------------------------------------------------

[[noreturn]] void leave() {
  dpmi::setvect(0x1C, g_prev_tick);
  dpmi::setvect(0x09, g_prev_keyboard);
  free_camera = nullptr;
  ende(0);
}

void keys() {
  if (took(key::kEscape)) leave();
  if (took(key::kTab)) next_scene(held(key::kLeftShift) || held(key::kRightShift) ? -1 : 1);
  if (took(key::kSpace)) g_paused = !g_paused, report();
  if (took(key::kR)) {
    g_following = true;
    free_camera = nullptr;
    report();
  }
  if (took(key::kF1)) g_help = !g_help;
  for (int k : {key::kEquals, key::kPadPlus})
    if (took(k)) set_focal(g_aspect + 1), report();
  for (int k : {key::kMinus, key::kPadMinus})
    if (took(k)) set_focal(g_aspect - 1), report();
}

void overlay() {
  if (g_help)
    paint_text(0,
               {"MOUSE            LOOK ABOUT (A CLICK TAKES THE MOUSE)", "W A S D, ARROWS  MOVE",
                "Q E, PGDN PGUP   DOWN, UP      SHIFT: FASTER", "WHEEL, + -       FOCAL DISTANCE 128, 250, 300",
                "TAB, SHIFT+TAB   NEXT, PREVIOUS SCENE", "SPACE            PAUSE THE SCENE CLOCK",
                "R                FOLLOW THE SCENE'S OWN PATH", "F12              SCREENSHOT",
                "F1               THESE KEYS", "ESC              FREE THE MOUSE, AGAIN: LEAVE"},
               g_ink, g_paper);
  if (g_help || clock_ms() < g_status_until) {
    const std::string line = status_line();
    paint_text(kScreenRows - 1 - kCellHeight - 1, {line}, g_ink, g_paper);
  }
}

void set_up() {
  con::setvideomode(3);
  con::settextrows(50);
  con::settextcolor(7);
  con::printf("Vorn explorer: loading the scenes. F1 lists the keys, Escape leaves.\n");
  InitMemory();
  vornsoundsetup();
  InitGrafix();
  load_scenes();
  const int slot = g_start.scene - 1;
  if (!loaded(slot)) {
    con::printf("Vorn explorer: no data/scene%d.wrl in the data set.\n", g_start.scene);
    ende(1);
  }
  g_paused = g_start.paused;
  g_prev_tick = dpmi::getvect(0x1C);
  dpmi::setvect(0x1C, {tick, kCodeSelector});
  g_prev_keyboard = dpmi::getvect(0x09);
  dpmi::setvect(0x09, {keyboard, kCodeSelector});
  timer();
  enter(slot, g_start.camera);
  inithrc();
  if (colourview()) setpalette(100);
  g_ink = lit_ink();
  g_paper = dark_paper();
}

}  // namespace

void set_start(const Start& start) { g_start = start; }

std::string rows_of(int slot) { return slot >= 0 && slot < kSceneSlots ? shown()[slot].rows : std::string(); }

int aspect_of(int slot) {
  const int a = slot >= 0 && slot < kSceneSlots ? shown()[slot].aspect : 0;
  return a ? a : kFocalDistances[0];
}

void globals_reset() {
  g_start = {};
  std::fill(std::begin(g_held), std::end(g_held), false);
  std::fill(std::begin(g_presses), std::end(g_presses), 0);
  g_extended = g_paused = g_following = g_help = false;
  g_prev_tick = g_prev_keyboard = {};
  g_slot = 0;
  g_heading.reset();
  g_status_until = 0;
  g_music = nullptr;
}

void main() {
  set_up();
  // Steps are timed by the machine's clock, not by the ticks that reach
  // the scene: those come at half the rate while music plays.
  int64_t last = clock_ms();
  for (;;) {
    const int64_t now = clock_ms();
    const double seconds = (now - last) / 1000.0;
    last = now;
    keys();
    steer(seconds);
    // The scene starts over where the show leaves it, with the camera kept.
    const int32_t end = shown()[g_slot].end;
    if (end > 0 && clock >= end) starttimer(g_slot);
    DrawWorld();
    overlay();
    showvs();
    incframe();
  }
}

}  // namespace vorn::explore
