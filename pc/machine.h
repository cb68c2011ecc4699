// The emulated PC under the show: port bus and devices, interrupt controllers
// and vectors, the interrupt flag, the timeline, memory and the text console.
// There is no processor: the show is native code that reaches the machine
// through the calls below, and interrupts are delivered at the points where
// the machine can see the program (port accesses, sti, waits, frames).
//
// One machine is current at a time (the show's code is written against
// module-level state, as the original was); constructing a Machine makes it
// current, destroying it puts the previous one back, so each test has a fresh
// machine of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pc/clock.h"
#include "pc/machine_config.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

class Keyboard;
class Cmos;
class GamePort;
class TextConsole;
class Hercules;
class VgaDac;
class Vga;
class SoundBlaster;
class Dma8237;
class Opl;
class Dos;

// An interrupt handler of the program or of the BIOS. It runs to completion
// with interrupts disabled.
using Isr = void (*)();

// A vector as the extender's get/set calls give it: offset and selector. The
// offset is the handler itself; a zero vector has no handler.
struct FarPtr {
  Isr handler = nullptr;
  uint16_t selector = 0;
  bool operator==(const FarPtr&) const = default;
};

// Thrown by the process-exit service and caught by whoever runs the program
// (the host's main, a test): the show's code never returns from ende().
struct ProcessExit {
  int status;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }

  // Ports. Each access is a delivery point.
  uint8_t inp(uint16_t port);
  void outp(uint16_t port, uint8_t value);
  PortBus& bus() { return bus_; }

  // The interrupt flag. sti is a delivery point.
  void cli() { if_ = false; }
  void sti();
  bool interrupts_enabled() const { return if_; }

  // The flags register as pushf/popf see it. Of its bits only the
  // identification flag (bit 21) is modelled: a Pentium lets the program
  // toggle it, a 486 keeps it 0. Bit 9 shows the interrupt flag.
  static constexpr uint32_t kIdFlag = 0x200000;
  uint32_t flags() const;
  void set_flags(uint32_t value);

  // Vectors (the extender's get/set calls) and software interrupts.
  FarPtr get_vector(uint8_t vector) const { return vectors_[vector]; }
  void set_vector(uint8_t vector, FarPtr handler) { vectors_[vector] = handler; }
  void call_vector(uint8_t vector);  // as INT n: runs the handler, if any

  // Interrupt lines. raise_irq_async may be called from another thread (the
  // audio callback); the request is taken at the next delivery point.
  void raise_irq(int line) { pic_.raise(line); }
  void raise_irq_async(int line) { async_irqs_.fetch_or(static_cast<uint16_t>(1u << line)); }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }

  // Time. `now` is the machine's present: the time of the event being run,
  // or of the last delivery point.
  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  Ticks now() const { return scheduler_.now(); }

  // Lets time catch up with the clock: runs every device event that fell
  // due, in order, delivering interrupts after each, then those still
  // pending. Does nothing inside a handler or a delivery already running.
  void delivery_point();
  // A busy wait of ms milliseconds with interrupts going on (virtual time:
  // the clock moves by exactly that much).
  void wait_ms(int64_t ms);
  // Whether the program is in a wait (wait_ms, or a frame held back by
  // max_fps): the poll hooks then run between two of its steps, never in
  // the middle of one.
  bool in_wait() const { return in_wait_; }
  // A frame was counted (virtual time: the clock moves by one frame period).
  // In real time with config().max_fps set, the frame is held back to its
  // place on a grid of max_fps frames a second, with interrupts going on
  // meanwhile as in a wait; a frame that comes late starts the grid anew
  // instead of letting the next ones follow in a burst.
  void frame_counted();
  uint64_t frames_counted() const { return frames_; }
  // The display's beat, from the host's presenter (any thread): the machine
  // time of its latest present and its refresh period. Where max_fps is the
  // display's rate (within 2 %), the frame grid follows this beat and puts
  // each frame halfway between two presents, so that every refresh shows
  // one new frame.
  void set_display_beat(Ticks last_present, Ticks period) {
    beat_period_.store(period, std::memory_order_relaxed);
    beat_present_.store(last_present, std::memory_order_release);
  }

  // Called at every delivery point outside handlers (the host pumps its
  // window and looks at Ctrl+C here; a hook keeps itself cheap). A hook whose
  // owner goes before the machine is removed by the id it was given.
  int add_poll_hook(std::function<void()> hook);
  void remove_poll_hook(int id);

  [[noreturn]] void exit_process(int status);

  // Memory.
  Memory& memory() { return memory_; }
  uint8_t* real(uint32_t linear) { return memory_.real(linear); }

  // Devices.
  Keyboard& keyboard() { return *keyboard_; }
  Cmos& cmos() { return *cmos_; }
  GamePort& game_port() { return *game_port_; }
  TextConsole& console() { return *console_; }
  Hercules& hercules() { return *hercules_; }
  VgaDac& dac() { return *dac_; }
  Vga& vga() { return *vga_; }
  SoundBlaster* sound_blaster() { return sound_blaster_.get(); }  // null with --card=none
  Dma8237& dma() { return *dma_; }
  Opl& opl() { return *opl_; }
  Dos& dos() { return *dos_; }

 private:
  // Takes the lines raised meanwhile and runs their handlers; most delivery
  // points find none, which is told apart inline.
  void deliver() {
    if (async_irqs_.load(std::memory_order_relaxed) || (if_ && pic_.requests())) deliver_raised();
  }
  void deliver_raised();
  // Delivery points and short sleeps until the clock reaches `deadline`.
  void run_until(Ticks deadline);

  MachineConfig config_;
  Clock clock_;
  Scheduler scheduler_;
  PortBus bus_;
  Pic pic_;
  Pit pit_;
  Memory memory_;
  std::array<FarPtr, 256> vectors_{};
  bool if_ = true;
  uint32_t id_flag_ = 0;
  bool in_delivery_ = false;
  bool in_wait_ = false;
  int handler_depth_ = 0;
  std::atomic<uint16_t> async_irqs_{0};
  std::vector<std::pair<int, std::function<void()>>> poll_hooks_;
  int next_poll_hook_ = 0;
  uint64_t frames_ = 0;
  Ticks next_frame_ = 0;
  std::atomic<Ticks> beat_present_{0}, beat_period_{0};
  // Where frame slots fall: on the display's beat when it matches max_fps.
  Ticks on_beat(Ticks slot, Ticks period) const;  // --max-fps: where the next counted frame may come

  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Cmos> cmos_;
  std::unique_ptr<GamePort> game_port_;
  std::unique_ptr<TextConsole> console_;
  std::unique_ptr<Hercules> hercules_;
  std::unique_ptr<VgaDac> dac_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Dma8237> dma_;
  std::unique_ptr<SoundBlaster> sound_blaster_;
  std::unique_ptr<Opl> opl_;
  std::unique_ptr<Dos> dos_;

  Machine* previous_ = nullptr;
};

// The current machine.
Machine& machine();
bool has_machine();

}  // namespace pc
