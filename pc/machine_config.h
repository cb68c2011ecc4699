// What the emulated machine is: the figures its checks and devices report.
// Set from the command line (--machine=KEY=VALUE,...) or by tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "pc/clock.h"

namespace pc {

// Which display the machine's monitor shows the frames on: the monochrome
// adapter (as the original), or the VGA's 256-colour picture as well.
enum class View { mono, colour };

struct MachineConfig {
  TimeMode time = TimeMode::real;
  int fps = 60;     // frame period of virtual time
  int max_fps = 0;  // real time: counted frames per host second at most (0: as fast as they come)

  // Memory: total in KB (conventional 640 + extended + the 384 KB of adapter
  // and ROM space; the CMOS can state at most 66559), and the extender pool,
  // the largest block it can give. The pool leaves room for the whole data
  // set above the start-up floor of 12000 KB.
  uint32_t mem_kb = 32768;
  uint32_t dpmi_kb = 65536;
  bool pentium = true;  // the identification flag can be toggled
  bool fpu = true;      // CMOS equipment byte nonzero
  bool svga = true;     // video configuration reports class 7
  static constexpr int kNoMouse = -1;
  int mouse = 2;  // button count the mouse driver reports, or kNoMouse
  bool joystick = false;
  uint8_t windows_al = 0, windows_ah = 0;  // multiplex 1600h answer

  bool sound_card = true;
  uint16_t sb_port = 0x220;
  uint8_t sb_irq = 5;
  uint8_t sb_dma = 1;
  uint8_t dsp_major = 4, dsp_minor = 5;

  View view = View::mono;

  uint32_t stack_free = 61440;  // bytes still free on the program's stack

  std::string command_tail;  // " 3" selects DMA channel 3
  std::map<std::string, std::string> environment;
  std::filesystem::path root = ".";  // files are opened below it
};

}  // namespace pc
