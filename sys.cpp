// The show: the script table and the program's entry point.
#include "sys.h"

#include "grafik/animation.h"
#include "grafik/hrc.h"
#include "grafik/pipeline.h"
#include "grafik/tables.h"
#include "grafik/texts.h"
#include "grafik/vscreen.h"
#include "grafik/world.h"
#include "sound/modplay_mixer.h"
#include "sound/soundmod_module.h"
#include "sound/soundmod_setup.h"
#include "system/conio.h"
#include "system/dpmi.h"
#include "system/ports.h"
#include "system/system.h"
#include "system/vga.h"

namespace vorn {
namespace show {
namespace {

// Steps as the script writes them.
Step music(const char* file) { return {.op = Op::music, .file = file}; }
Step start(int scene) { return {.op = Op::start, .a = scene}; }
Step aspect(int a) { return {.op = Op::aspect, .a = a}; }
Step wait(int ms) { return {.op = Op::wait, .a = ms}; }
Step hold(int times, int ms) { return {.op = Op::hold, .a = times, .b = ms}; }
Step black() { return {.op = Op::black}; }
Step still() { return {.op = Op::still}; }
Step page(int p, int x, int y) { return {.op = Op::page, .a = p, .b = x, .c = y}; }
Step overlay(int p, int x, int y) { return {.op = Op::overlay, .a = p, .b = x, .c = y}; }
Step modifier() { return {.op = Op::modifier}; }
Step fade(int volume, int ms) { return {.op = Op::fade, .a = volume, .b = ms}; }
Step run(int end, Kind kind, std::vector<Caption> captions = {}) {
  return {.op = Op::run, .a = end, .kind = kind, .captions = std::move(captions)};
}
// The first run of the show: each frame is shown and counted before its
// Escape test.
Step opening_run(int end) {
  Step s = run(end, Kind::scene);
  s.shown_before_test = true;
  return s;
}
Step draw() { return {.op = Op::draw}; }
Step paint(int p, int x, int y) { return {.op = Op::paint, .a = p, .b = x, .c = y}; }
Step show() { return {.op = Op::show}; }
Step ending() { return {.op = Op::ending}; }

constexpr Kind scene = Kind::scene, text = Kind::text, hidden = Kind::hidden;

}  // namespace

// Clock values are ticks of the scene clock (about 1000 a second, about
// half that while music plays on a card); waits and holds are in ms.
// A caption is {picture, x, y, window}.
// The table is laid out by hand, a row of the script a line or a few.
// clang-format off
const std::vector<Row>& script() {
  static const std::vector<Row> rows = {
      {"1.1", {music("data/rcore.dat"), start(0), wait(100), opening_run(22400)}},
      {"1.2", {wait(100), fade(140, 10), black()}},
      {"2.1",
       {music("data/jazzy.dat"), start(1), wait(100), aspect(128), still(), hold(101, 30), start(1),
        run(13000, scene, {{0, 10, 10, all}}), still(), hold(100, 10), page(1, 30, 30), hold(200, 30),
        page(2, 50, 50), hold(200, 30)}},
      {"2.2",
       {start(2), wait(100), aspect(128), still(), hold(101, 30), start(2),
        run(4000, scene, {{3, 180, 10, all}}), still(), hold(100, 10), page(4, 50, 50), hold(200, 30)}},
      {"2.3",
       {aspect(128), start(3), wait(100), still(), hold(101, 30), start(3),
        run(3500, scene, {{5, 20, 20, all}}), still(), hold(100, 10), page(6, 60, 60), hold(200, 30)}},
      {"2.4", {start(1), aspect(128), wait(100), draw(), paint(7, 20, 20), show(), hold(100, 100)}},
      {"2.5",
       {aspect(128), start(5), wait(100), still(), hold(61, 30), start(5), wait(100),
        run(7000, scene, {{8, 10, 10, all}}), overlay(9, 10, 10), hold(200, 30), overlay(10, 10, 10),
        hold(200, 30), overlay(11, 10, 10), hold(200, 30), hold(60, 30), page(12, 50, 50), hold(200, 30)}},
      {"2.6",
       {start(5), wait(100), modifier(), draw(), wait(100), show(), hold(61, 30), start(5), modifier(),
        run(6990, scene, {{13, 10, 10, all}}), hold(60, 40), page(14, 50, 50), fade(100, 30), black()}},
      {"3.1",
       {music("data/firewalk.dat"), start(6), wait(100), aspect(128),
        run(15000, scene, {{16, 10, 10, below(3000)}, {15, 10, 10, above(3000)}})}},
      {"3.2", {start(7), wait(100), run(8900, scene), page(17, 50, 50), hold(200, 30)}},
      {"3.3", {start(8), wait(100), run(6000, scene)}},
      {"3.4",
       {start(9), wait(100), run(8100, scene, {{18, 10, 10, all}}), page(19, 50, 50), hold(60, 50),
        fade(60, 30), black()}},
      {"4.1",
       {music("data/heaven.dat"), start(10), wait(100),
        run(8200, scene,
            {{20, 10, 10, below(3100)},
             {21, 20, 20, between(3400, 6000)},
             {22, 150, 90, between(6200, 8000)}}),
        run(10000, text, {{23, 50, 50, all}}),
        run(14100, scene, {{24, 10, 10, below(12000)}, {25, 150, 100, between(12200, 14000)}}),
        run(18000, text, {{26, 50, 50, all}}),
        run(24000, scene, {{27, 10, 10, below(21100)}, {28, 100, 100, above(21100)}}),
        run(27000, text, {{29, 50, 50, all}}), run(31000, scene, {{30, 10, 10, between(29000, 31000)}}),
        run(32980, hidden), black(), run(37000, text, {{31, 50, 50, all}}),
        run(46000, scene,
            {{32, 10, 10, between(38000, 41000)},
             {33, 10, 10, between(41000, 43000)},
             {34, 10, 10, between(43100, 45000)},
             {35, 10, 10, above(45000)}}),
        run(47980, hidden), black(), run(50000, text, {{36, 50, 50, all}})}},
      {"4.2",
       {aspect(250), start(11), wait(100),
        run(20970, scene,
            {{37, 100, 10, below(3500)},
             {38, 100, 10, between(13000, 17000)},
             {39, 100, 10, between(17000, 19000)}}),
        black(), run(25000, text, {{40, 50, 50, all}})}},
      {"4.3",
       {aspect(128), start(12), wait(100),
        run(23980, scene,
            {{41, 100, 10, below(3500)},
             {42, 10, 10, between(3500, 7000)},
             {43, 100, 10, between(7000, 10500)},
             {44, 10, 10, between(11000, 14500)},
             {45, 100, 10, between(15000, 18500)}}),
        black(), run(27000, text, {{46, 50, 50, all}})}},
      {"4.4",
       {aspect(250), start(13), wait(100), black(), run(4800, scene, {{47, 100, 10, between(1000, 4000)}})}},
      {"4.5",
       {aspect(128), start(14), wait(100), black(),
        run(22900, scene,
            {{48, 10, 10, between(1000, 5000)},
             {49, 100, 10, between(5000, 9000)},
             {50, 10, 10, between(9000, 13000)},
             {51, 10, 10, between(13000, 17000)},
             {52, 100, 10, between(17000, 21000)}})}},
      {"4.6",
       {aspect(250), start(15), wait(100), black(), run(4990, scene, {{53, 100, 10, between(1000, 4000)}})}},
      {"4.7", {aspect(250), start(16), wait(100), black(), run(3800, scene)}},
      {"4.8",
       {aspect(128), black(), start(17), wait(100), run(4990, scene, {{54, 100, 10, between(1000, 4000)}})}},
      {"4.9",
       {aspect(128), start(18), wait(100), black(), run(2900, scene, {{55, 100, 10, between(0, 3000)}})}},
      {"4.10",
       {aspect(250), start(19), wait(100), black(),
        run(30000, scene,
            {{57, 100, 10, between(1000, 5000)},
             {58, 10, 10, between(5000, 9000)},
             {59, 100, 10, between(9000, 13000)},
             {60, 100, 10, between(13000, 17000)},
             {61, 100, 10, between(17000, 21000)},
             {62, 100, 10, between(21000, 25000)}})}},
      {"4.11",
       {aspect(128), black(), start(20), wait(100), run(7900, scene, {{56, 100, 10, between(1000, 7000)}})}},
      {"4.12",
       {aspect(250), black(), start(21), wait(100), run(5960, scene, {{63, 100, 10, between(1000, 5000)}})}},
      {"4.13",
       {aspect(250), black(), start(22), wait(100),
        run(12000, scene, {{64, 100, 10, between(4000, 8000)}, {65, 100, 10, between(8000, 12000)}}), black(),
        run(24000, text,
            {{66, 100, 10, between(12000, 16000)},
             {67, 100, 10, between(16000, 20000)},
             {68, 100, 10, between(20000, 24000)}})}},
      {"4.14",
       {aspect(250), black(), start(23), wait(100),
        run(27000, scene,
            {{69, 100, 10, between(0, 3000)},
             {70, 100, 10, between(3000, 7000)},
             {71, 100, 10, between(7000, 11000)},
             {72, 100, 10, between(11000, 18000)},
             {73, 100, 10, between(22000, 24000)},
             {74, 100, 10, between(24000, 27000)}})}},
      {"4.15",
       {aspect(300), start(24), wait(100), black(),
        run(14000, scene,
            {{75, 100, 10, between(1000, 4000)},
             {76, 100, 10, between(5000, 7000)},
             {77, 100, 10, between(9000, 10000)},
             {78, 10, 10, between(11000, 14000)}})}},
      {"4.16",
       {aspect(250), start(25), wait(100), black(), run(6000, scene, {{79, 100, 10, between(2500, 5000)}}),
        black(), run(10000, text, {{80, 50, 50, between(6000, 10000)}})}},
      {"4.17",
       {aspect(250), start(26), wait(100), black(),
        run(8000, scene, {{81, 100, 10, between(1000, 4000)}, {82, 10, 10, between(4000, 7000)}}), black(),
        run(12000, text, {{83, 50, 50, between(8000, 12000)}})}},
      {"4.18", {aspect(250), start(27), wait(100), black(), run(4000, scene)}},
      {"4.19",
       {aspect(250), start(28), wait(100), black(),
        run(12000, scene,
            {{84, 100, 10, between(1000, 5000)},
             {85, 10, 10, between(5000, 8000)},
             {86, 100, 10, between(8000, 11000)}}),
        black(), run(16000, text, {{87, 50, 50, between(12000, 14000)}})}},
      {"4.20",
       {aspect(250), start(29), wait(100), black(),
        run(22000, scene,
            {{88, 100, 10, between(1000, 5000)},
             {89, 10, 10, between(5000, 8000)},
             {90, 100, 10, between(8000, 11000)},
             {91, 10, 10, between(11000, 14000)}}),
        black(), run(25000, text, {{93, 50, 50, all}})}},
      {"4.21",
       {aspect(250), start(30), wait(100), black(),
        run(11000, scene,
            {{94, 100, 10, between(1000, 5000)},
             {95, 10, 10, between(5000, 8000)},
             {96, 10, 10, between(8000, 10000)}})}},
      {"4.22",
       {aspect(250), start(31), wait(100), black(),
        run(24000, scene,
            {{97, 100, 10, between(6000, 9000)},
             {98, 10, 10, between(9000, 11000)},
             {99, 10, 10, between(11000, 13000)},
             {100, 10, 10, between(13000, 16000)},
             {101, 10, 10, between(16000, 19000)},
             {102, 10, 10, between(19000, 22000)}}),
        black(), run(27000, text, {{103, 50, 50, all}})}},
      {"4.23",
       {aspect(250), start(32), wait(100), black(), run(6000, scene, {{104, 100, 10, between(1000, 5000)}}),
        black(), run(9000, text, {{105, 50, 50, all}})}},
      {"4.24",
       {aspect(250), start(33), wait(100), black(),
        run(13000, scene,
            {{106, 100, 10, between(3000, 6000)},
             {107, 10, 10, between(6000, 9000)},
             {108, 100, 10, between(9000, 12000)}})}},
      {"4.25",
       {aspect(250), start(34), wait(100), black(), run(5000, scene, {{109, 100, 10, between(1000, 4000)}}),
        black(), run(8000, text, {{110, 50, 50, all}})}},
      {"4.26",
       {aspect(250), start(35), wait(100), black(), run(4000, scene, {{111, 100, 10, between(1000, 4000)}}),
        black(), run(7000, text, {{112, 50, 50, all}}), fade(140, 30), black()}},
      {"5.1",
       {music("data/reggae.dat"), aspect(250), start(36), wait(100), black(),
        run(15000, scene,
            {{113, 100, 10, between(0, 2000)},
             {114, 100, 10, between(2000, 4000)},
             {115, 100, 10, between(4000, 7000)},
             {116, 100, 10, between(8000, 11000)},
             {117, 100, 10, between(11000, 14000)}}),
        black(), run(18000, text, {{118, 50, 50, all}})}},
      {"5.2",
       {aspect(128), start(5), wait(100), run(7000, scene, {{119, 100, 10, between(1000, 6000)}}),
        run(11000, text, {{120, 50, 50, all}}), fade(140, 30), black()}},
      {"6.1",
       {music("data/end.dat"), aspect(128), start(37), wait(100), black(), run(30000, scene), ending()}},
  };
  return rows;
}
// clang-format on

namespace {
// The monochrome adapter goes to graphics mode; the colour view starts with
// the colour table of the palette loaded last.
void start_display() {
  inithrc();
  if (colourview()) setpalette(100);
}
}  // namespace

Calls real_calls() {
  return {
      .TARQinit = TARQinit,
      .InitGrafix = InitGrafix,
      .inithrc = start_display,
      .LoadWorld = LoadWorld,
      .DrawWorld = DrawWorld,
      .scene_clock = [] { return vorn::clock; },
      .starttimer = starttimer,
      .DirectModifier = DirectModifier,
      .setaspect = setaspect,
      .clearvs = clearvs,
      .showvs = showvs,
      .PaintTexts = PaintTexts,
      .open = dpmi::open,
      .pmod = pmod,
      .modend = modend,
      .MODSetSVolume = MODSetSVolume,
      .MODSetMVolume = MODSetMVolume,
      .timer = timer,
      .aktkey = aktkey,
      .incframe = incframe,
      .delay = con::delay,
      .ende = ende,
      .now_ms = clock_ms,
  };
}

Calls calls = real_calls();

}  // namespace show

void reset_show() {
  system_globals_reset();
  grafik_globals_reset();
  sound_globals_reset();
  show::globals_reset();
}

void main() {
  show::prologue();
  show::run(show::script());
  ende(0);  // the ending has ended the show already
}

}  // namespace vorn
