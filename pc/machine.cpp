/*
 * Ties the devices, clock, interrupts and waits of the emulated machine together. Time advances at
 * delivery_point(), which port accesses, sti, waits and counted frames call: it runs due device
 * events in order, delivers interrupts after each, and then calls the poll hooks. Handlers run on
 * the caller's stack as plain function calls, and flags restored by destructors keep the state
 * consistent when one throws ProcessExit. Frame pacing builds on the same loop, so interrupts
 * continue while a frame is held back.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "pc/bios.h"
#include "pc/cmos.h"
#include "pc/dma8237.h"
#include "pc/dos.h"
#include "pc/game_port.h"
#include "pc/hercules.h"
#include "pc/keyboard.h"
#include "pc/opl.h"
#include "pc/sound_blaster.h"
#include "pc/text_console.h"
#include "pc/vga.h"
#include "pc/vga_dac.h"

namespace pc {
namespace {

Machine* g_current = nullptr;

// Restores a flag when a delivery ends, also when a handler ends the process.
struct FlagGuard {
  bool& flag;
  // The earlier value is kept rather than assuming false, so guards can nest: run_until() inside
  // wait_ms() leaves in_wait_ set when it returns.
  bool old;
  explicit FlagGuard(bool& f) : flag(f), old(f) { flag = true; }
  ~FlagGuard() { flag = old; }
};

}  // namespace

Machine& machine() {
  if (!g_current) throw std::logic_error("no emulated machine");
  return *g_current;
}

bool has_machine() { return g_current != nullptr; }

Machine::Machine(const MachineConfig& config)
    : config_(config),
      clock_(config.time, config.fps),
      pic_(bus_),
      pit_(bus_, pic_, scheduler_),
      memory_(static_cast<uint64_t>(config.dpmi_kb) * 1024) {
  previous_ = g_current;
  g_current = this;
  install_bios_vectors(*this);
  keyboard_ = std::make_unique<Keyboard>(*this);
  cmos_ = std::make_unique<Cmos>(*this);
  game_port_ = std::make_unique<GamePort>(*this);
  console_ = std::make_unique<TextConsole>(*this);
  hercules_ = std::make_unique<Hercules>(*this);
  dac_ = std::make_unique<VgaDac>(*this);
  vga_ = std::make_unique<Vga>(*this);
  dma_ = std::make_unique<Dma8237>(*this);
  // Without a card the pointer stays null, and sound_blaster() returns null.
  if (config.sound_card) sound_blaster_ = std::make_unique<SoundBlaster>(*this);
  opl_ = std::make_unique<Opl>(*this);
  dos_ = std::make_unique<Dos>(*this);
}

Machine::~Machine() {
  // Devices go first: they unregister their ports and events.
  dos_.reset();
  opl_.reset();
  sound_blaster_.reset();
  dma_.reset();
  vga_.reset();
  dac_.reset();
  hercules_.reset();
  console_.reset();
  game_port_.reset();
  cmos_.reset();
  keyboard_.reset();
  // If another machine has become current meanwhile, it stays so.
  if (g_current == this) g_current = previous_;
}

uint8_t Machine::inp(uint16_t port) {
  // The value is read before delivery, so handlers run by this access cannot change what it
  // returns.
  uint8_t v = bus_.read(port);
  delivery_point();
  return v;
}

void Machine::outp(uint16_t port, uint8_t value) {
  bus_.write(port, value);
  delivery_point();
}

void Machine::sti() {
  if_ = true;
  delivery_point();
}

// Bit 1 always reads as 1 in the x86 flags register; 0x200 is bit 9.
uint32_t Machine::flags() const { return 0x2 | (if_ ? 0x200u : 0u) | id_flag_; }

void Machine::set_flags(uint32_t value) { id_flag_ = config_.pentium ? (value & kIdFlag) : 0; }

void Machine::call_vector(uint8_t vector) {
  Isr handler = vectors_[vector].handler;
  if (handler) handler();
}

void Machine::deliver_raised() {
  // Most delivery points find no line raised from another thread; the
  // exchange, a locked instruction, only when one is.
  if (uint16_t lines = async_irqs_.load(std::memory_order_relaxed) ? async_irqs_.exchange(0) : 0) {
    for (int line = 0; line < 16; ++line)
      if (lines & (1u << line)) pic_.raise(line);
  }
  // The controller is asked again after each handler, since a handler can raise or unmask further
  // requests.
  while (if_ && pic_.requests()) {
    auto vector = pic_.acknowledge();
    if (!vector) break;
    if_ = false;
    ++handler_depth_;
    struct Leave {
      Machine& m;
      // Runs on an exception too; otherwise the depth would stay above zero and block later
      // delivery points.
      ~Leave() {
        --m.handler_depth_;
        m.if_ = true;
      }
    } leave{*this};
    call_vector(*vector);
  }
}

void Machine::delivery_point() {
  // A handler that accesses a port or calls sti comes through here; returning at once keeps
  // handlers from nesting.
  if (in_delivery_ || handler_depth_ > 0) return;
  FlagGuard guard(in_delivery_);
  // The target is read once, so a slow handler cannot keep extending this round; time that passes
  // meanwhile is left to the next delivery point.
  Ticks target = clock_.now();
  Ticks at = 0;
  while (Timed* device = scheduler_.next_due(target, &at)) {
    // Devices see the event's own time as now(), not the later target, so what they schedule from
    // it does not drift.
    scheduler_.set_now(at);
    device->on_event(at);
    deliver();
  }
  scheduler_.set_now(target);
  deliver();
  // The guard is still held, so a hook that accesses a port does not start another delivery.
  for (size_t i = 0; i < poll_hooks_.size(); ++i) poll_hooks_[i].second();
}

int Machine::add_poll_hook(std::function<void()> hook) {
  poll_hooks_.emplace_back(next_poll_hook_, std::move(hook));
  return next_poll_hook_++;
}

void Machine::remove_poll_hook(int id) {
  std::erase_if(poll_hooks_, [id](const auto& h) { return h.first == id; });
}

void Machine::wait_ms(int64_t ms) {
  FlagGuard waiting(in_wait_);
  if (clock_.mode() == TimeMode::virtual_) {
    clock_.add_ms(ms);
    delivery_point();
    return;
  }
  run_until(clock_.now() + ticks_for_ms(ms));
}

void Machine::run_until(Ticks deadline) {
  FlagGuard waiting(in_wait_);
  for (;;) {
    delivery_point();
    Ticks left = deadline - clock_.now();
    if (left <= 0) break;
    // Sleep in short steps: the timer runs at up to 1000 Hz and the card's
    // ring wants a refill every 23 ms.
    auto step = std::chrono::microseconds(std::min<int64_t>(500, left * 1'000'000 / kPitHz + 1));
    std::this_thread::sleep_for(step);
  }
}

void Machine::frame_counted() {
  clock_.add_frame();
  ++frames_;
  delivery_point();
  if (config_.max_fps <= 0 || clock_.mode() != TimeMode::real) return;
  // Frame k of the grid at next_frame_ + k / max_fps, in exact ticks.
  Ticks period = ticks_for(1, config_.max_fps);
  Ticks now = clock_.now();
  if (now < next_frame_) {
    run_until(next_frame_);
    next_frame_ = on_beat(next_frame_ + period, period);
  } else {
    // Less than one period late keeps the grid, otherwise it restarts from now. With a period of
    // 100 and a slot at 1000, a frame at 1030 gets 1100 next, one at 1250 gets 1350.
    next_frame_ = on_beat(now - next_frame_ < period ? next_frame_ + period : now + period, period);
  }
}

Ticks Machine::on_beat(Ticks slot, Ticks period) const {
  Ticks beat = beat_period_.load(std::memory_order_relaxed);
  Ticks present = beat_present_.load(std::memory_order_acquire);
  // A beat of zero means no display has reported yet. For a period of 20000 ticks, a difference up
  // to 400 is accepted.
  if (beat <= 0 || std::abs(beat - period) * 50 > period) return slot;
  // The middle between two presents nearest to the slot.
  Ticks middle = present + beat / 2;
  // Adding half a beat before rounding down picks the nearest middle. With present 1000, beat 100
  // and slot 1230, middle is 1050, d is 230 and n is 2, giving 1250.
  Ticks d = slot - middle + beat / 2;
  // C++ division rounds towards zero, so a negative remainder needs one less: d = -70 gives n =
  // -1.
  Ticks n = d / beat - (d % beat < 0 ? 1 : 0);  // rounded down
  return middle + n * beat;
}

void Machine::exit_process(int status) { throw ProcessExit{status}; }

}  // namespace pc
