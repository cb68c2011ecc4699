#include "system/system.h"

#include <array>

#include "grafik/animation.h"
#include "grafik/tables.h"
#include "grafik/texts.h"
#include "sound/soundmod_module.h"
#include "sound/soundmod_setup.h"
#include "sys.h"
#include "system/conio.h"
#include "system/ports.h"

namespace vorn {

int32_t _i = 0;
dpmi::MemInfo MemInfo{};
pc::FarPtr prev_int_1c{};
pc::FarPtr prev_int9{};
uint16_t key = 0;
uint16_t key_flags = 0;
int32_t clock_ticks = 0;
uint32_t frames = 0;
int16_t fps = 0;

void system_globals_reset() {
  _i = 0;
  key = 0;
  key_flags = 0;
  clock_ticks = 0;
  frames = 0;
  fps = 0;
  prev_int_1c = {};
  prev_int9 = {};
}

namespace {

// The selector of the program's code segment, for the vectors it installs.
constexpr uint16_t kCodeSelector = 0x0177;

// Whether the previous handlers were saved. ende puts back exactly the hooks
// that are installed: saved, and still on their vectors. The exit status
// alone does not say (the sound set-up ends with 2 before any hook is
// installed, the preloading with 1 after both are).
bool g_timer_saved = false;
bool g_keyboard_saved = false;

uint32_t largest_free_kb() { return MemInfo.largest_free >> 10; }

// ---- Start-up -----------------------------------------------------------

void console_setup() {
  con::setbkcolor(0);
  con::setvideomode(3);
  con::settextrows(50);
  con::settextcolor(1);
  con::setbkcolor(0);
  con::outtext("\xB0\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xB2\xB2");
  con::settextcolor(15);
  con::setbkcolor(1);
  con::outtext(" TARQ: Vorn - real-time 3D on the monochrome page ");
  con::settextcolor(1);
  con::setbkcolor(0);
  con::outtext("\xB2\xB2\xB2\xB2\xB2\xB1\xB1\xB1\xB1\xB1\xB0\xB0\xB0\xB0\xB0\n");
  con::setbkcolor(0);
  con::settextcolor(7);
}

void check_processor() {
  // The identification flag can be toggled only on a Pentium-class processor.
  const uint32_t before = flags();
  set_flags(before ^ kIdFlag);
  if ((flags() ^ before) & kIdFlag) _i = 1;
  set_flags(before);
  if (_i == 0) {
    con::printf("Vorn_System: CPU is a not a Pentium.");
    ende(1);
  }
  con::printf("Vorn_System: Pentium CPU detected.");
}

uint8_t cmos(uint8_t index) {
  outp(0x70, index);
  return inp(0x71);
}

void check_fpu() {
  // The whole equipment byte, not only its coprocessor bit.
  if (cmos(0x14) != 0) {
    con::printf(" FPU available.\n");
    return;
  }
  con::printf("             No FPU available.\n");
  ende(1);
}

void report_version() {
  dpmi::Version v = dpmi::get_version();
  con::printf("             DMPIVersion: %lu", static_cast<unsigned long>(v.major));
  con::printf(".%lu", static_cast<unsigned long>(v.minor));
  con::printf(".\n");
}

void check_memory() {
  uint32_t high = cmos(0x18);
  uint32_t low = cmos(0x17);
  uint32_t extended = 256 * high + low;
  int32_t total = static_cast<int32_t>(dpmi::bios_memory_size_kb() + extended + 384);
  if (total < 6000) {
    con::printf("             Not enoght memory. You need 6000 KB DPMI.\n");
    ende(1);
  }
  con::printf("             Random Access Memory: %lu", static_cast<unsigned long>(total));
  con::printf(" KByte\n");
}

void report_mouse() {
  uint16_t status = 0, buttons = 0;
  dpmi::mouse_reset(status, buttons);
  if (status == 0) {
    con::printf("             No Mousedriver detected: Install Microsoft or comp. Mousedriver!\n");
    return;
  }
  if (status != 0xFFFF) return;
  con::printf("             Mousedriver detected: ");
  struct Kind {
    uint16_t buttons;
    const char* text;
  };
  static constexpr std::array<Kind, 4> kKinds{{{0, "Other then two buttons.\n"},
                                               {2, "Two buttons.\n"},
                                               {3, "Logitec -> three buttons.\n"},
                                               {0xFFFF, "Two buttons.\n"}}};
  for (const Kind& k : kKinds)
    if (k.buttons == buttons) con::printf("%s", k.text);
  // Any other count leaves the line open for the next message.
}

// Whether a game port axis bit drops within 65535 reads after firing.
bool axis_answers(uint8_t bit) {
  outp(0x201, 0);
  uint32_t count = 0;
  while (count < 65535 && (inp(0x201) & bit)) ++count;
  return count < 65535;
}

void report_joystick() {
  con::printf("             Joystick...");
  bool a = axis_answers(0x01);
  bool b = axis_answers(0x02);
  con::printf(a || b ? "found.\n" : "not found.\n");
}

void check_display() {
  if (con::videoconfig_adapter() == con::kSuperVga) {
    con::printf("             SVGACard detected.\n");
    return;
  }
  con::printf("             No SVGACard detected.\n");
  ende(1);
}

void report_notice() { con::printf("             Keys: Esc ends the show at its next pause.\n"); }

void report_windows() {
  uint8_t al = 0, ah = 0;
  dpmi::windows_query(al, ah);
  if (al == 4)
    con::printf("\nVorn_Memory: Windows 95/98 activ..\n");
  else if (al == 0)
    con::printf("\nVorn_Memory: Windows inactiv or NT or Linux active.\n");
  else
    con::printf("\nVorn_Memory: Windows %lu.%lu activ.", static_cast<unsigned long>(al),
                static_cast<unsigned long>(ah));
}

void check_free_memory() {
  con::printf("             Largest block in Near Memory: %lu Kbyte.\n",
              static_cast<unsigned long>(dpmi::free_stack() / 1024));
  con::printf("             Largest free Block in DPMI: %lu", static_cast<unsigned long>(largest_free_kb()));
  con::printf(" KBytes.\n");
  if (largest_free_kb() < 12000) {
    con::printf("             You need more physical Memory. (Physically 16 MB)\n");
    ende(1);
  }
}

void install_hooks() {
  con::printf("\nVorn_System: Installing Timerhandlers.\n");
  prev_int_1c = dpmi::getvect(0x1C);
  dpmi::setvect(0x1C, {timer_rtn, kCodeSelector});
  g_timer_saved = true;
  con::printf("             Timer    [\xFB]. Setting Timer to 256 Hz.\n");
  prev_int9 = dpmi::getvect(0x09);
  dpmi::setvect(0x09, {int9, kCodeSelector});
  g_keyboard_saved = true;
  con::printf("             Keyboard [\xFB].\n");
}

// ---- Keyboard -------------------------------------------------------------

struct KeyFlag {
  uint8_t make;
  uint16_t mask;
};
constexpr std::array<KeyFlag, 8> kKeyFlags{{{0x36, kRightShift},
                                            {0x2A, kLeftShift},
                                            {0x1D, kCtrl},
                                            {0x38, kAlt},
                                            {0x4D, kArrowRight},
                                            {0x4B, kArrowLeft},
                                            {0x50, kArrowDown},
                                            {0x48, kArrowUp}}};

// ---- Shutdown -------------------------------------------------------------

void restore_hook(uint8_t vector, pc::Isr hook, bool& saved, const pc::FarPtr& previous) {
  if (saved && dpmi::getvect(vector).handler == hook) dpmi::setvect(vector, previous);
  saved = false;
}

void restore_hooks() {
  restore_hook(0x1C, timer_rtn, g_timer_saved, prev_int_1c);
  restore_hook(0x09, int9, g_keyboard_saved, prev_int9);
}

void standard_timer_rate() {
  cli();
  outp(0x43, 0x34);
  outp(0x40, 0x00);  // divisor 0 counts as 65536: 18.2065 Hz
  outp(0x40, 0x00);
  sti();
}

void report_fps() {
  if (frames >= 10 && clock_ticks > 1093) {
    uint32_t q = static_cast<uint32_t>(clock_ticks / 1093);
    // The 16-bit variable keeps the low half of the quotient, as the original did.
    fps = static_cast<int16_t>(static_cast<uint16_t>(frames / q));
    // Widened with its sign to the 32-bit unsigned long of the original.
    con::printf("Vorn3d_Engine: Blast up to %lu fps.\n",
                static_cast<unsigned long>(static_cast<uint32_t>(static_cast<int32_t>(fps))));
  } else {
    con::printf("Vorn3d_Engine: No current values for calculating fps.\n");
  }
}

}  // namespace

void TARQinit() {
  dpmi::get_free_memory_info(MemInfo);
  console_setup();
  check_processor();
  check_fpu();
  report_version();
  check_memory();
  report_mouse();
  report_joystick();
  check_display();
  report_notice();
  report_windows();
  check_free_memory();

  con::printf("             Allocate Memory...");
  InitMemory();
  con::printf("success.\n");

  dpmi::get_free_memory_info(MemInfo);
  vornsoundsetup();

  install_hooks();
  fps = 0;
  key = 255;

  con::printf("\nVorn_3d_Engine: Loading global maps [");
  Loadmap();
  dpmi::get_free_memory_info(MemInfo);
  con::printf("\n                Loading Texts.\n");
  LoadTexts(121);
  con::printf("                Remaining largest free Block in DPMI: %lu",
              static_cast<unsigned long>(largest_free_kb()));
  con::printf(" KBytes.\n");
  con::printf("\nTARQ: Initiation complete.\n");
}

void ende(uint8_t code) {
  if (code != 1) {
    con::printf("Vorn_Sound: Running Reset()->ExitCode(%d).\n", code);
    modend();
    soundreset();
  }
  restore_hooks();
  if (code == 0) con::setvideomode(3);
  con::printf("\n");
  con::printf("Vorn_System: Uninstalling: Timer[\xFB]; Sound[\xFB]; Keyboard[\xFB].\n");
  standard_timer_rate();
  report_fps();
  con::printf("Vorn_Memory: DPMI cleared. Ready for OutJump.\n");
  con::printf("\nVorn, a real-time 3D show, made by the Vorn team. Thanks for watching.\n");
  dpmi::exit(code);
}

void timer_rtn() {
  move_world();
  ++clock_ticks;
}

void int9() {
  key = inp(0x60);
  uint8_t b = inp(0x61);
  outp(0x61, static_cast<uint8_t>(b | 0x80));
  outp(0x61, static_cast<uint8_t>(b & 0x7F));
  outp(0x20, 0x20);
  for (const KeyFlag& f : kKeyFlags) {
    if (key == f.make) key_flags = static_cast<uint16_t>(key_flags | f.mask);
    if (key == (f.make | kScanBreak)) key_flags = static_cast<uint16_t>(key_flags & ~f.mask & 0x00FF);
  }
}

void timer() {
  cli();
  outp(0x43, 0x34);
  outp(0x40, 0xA9);  // divisor 1193, low byte first
  outp(0x40, 0x04);
  sti();
}

uint16_t aktkey() { return key; }

uint16_t getkey() {
  uint16_t k0 = key;
  for (;;) {
    uint16_t k = key;
    if (k != k0) return k;
    con::delay(100);
  }
}

uint16_t aktflag() { return key_flags; }

void incframe() {
  ++frames;
  frame_shown();
}

}  // namespace vorn
