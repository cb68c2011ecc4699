// The keyboard interface of the PC: scan codes of set 1 (a break code is the
// make code + 0x80; the extended keys send the prefix 0xE0 first), one byte
// per interrupt on line 1.
//
//   port  read                            write
//   0x60  the byte of the last interrupt  -
//   0x61  system control port B           bit 7: 1 then 0 acknowledges the byte
//
// The host feeds bytes into a queue (at once, or at a machine time). One byte
// at a time stands in the data register: its interrupt is raised when it gets
// there, and the next byte follows only after the handler has read port 0x60
// and pulsed bit 7 of port 0x61, as the interface of the original machine
// held the keyboard until then.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

class Machine;

namespace scan {
constexpr uint8_t kEscape = 0x01;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kExtended = 0xE0;
constexpr uint8_t kBreak = 0x80;  // added to a make code
constexpr uint8_t kUp = 0x48, kLeft = 0x4B, kRight = 0x4D, kDown = 0x50;
}  // namespace scan

// A key as the keyboard sends it: its make code, after 0xE0 for the keys of
// the extended block (the separate arrows, right Ctrl and Alt).
struct KeyCode {
  uint8_t make;
  bool extended = false;
};

// Keys by the names the command line uses: esc, space, enter, a to z, up,
// down, left, right (US layout). Names are lower case.
std::optional<KeyCode> key_by_name(std::string_view name);

class Keyboard : public Timed {
 public:
  static constexpr int kLine = 1;
  static constexpr uint8_t kAcknowledge = 0x80;  // bit 7 of port 0x61

  explicit Keyboard(Machine& machine);
  ~Keyboard() override;

  // A byte from the keyboard, now or at machine time `at` (bytes of the
  // same time keep their order).
  void feed(uint8_t byte);
  void feed_at(Ticks at, uint8_t byte);
  // A key pressed at `at` and released `hold` later, as a hand does it.
  void press_at(Ticks at, KeyCode key, Ticks hold);
  // A key pressed now and kept down: its make code again every
  // kRepeatTicks (the keyboard's own repeat), so that the program sees it
  // down even where another byte or a handler not yet installed took the
  // first one. Holding it again changes nothing; it is never let go.
  static constexpr Ticks kRepeatTicks = ticks_for(1, 30);  // the fastest typematic rate
  void hold(KeyCode key);
  bool holding() const { return held_.has_value(); }

  // Bytes the program has taken from port 0x60 so far.
  uint64_t bytes_taken() const { return taken_count_; }
  // Of those the make codes (bit 7 clear: a key going down; releases and
  // the 0xE0 prefix have it set), and the last of them.
  uint64_t makes_taken() const { return makes_count_; }
  uint8_t last_make_taken() const { return last_make_; }
  bool idle() const { return !present_ && queue_.empty() && scheduled_.empty(); }

  Ticks next_event() const override;
  void on_event(Ticks at) override;

 private:
  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);
  void present_next();

  Machine& machine_;
  std::deque<uint8_t> queue_;
  std::multimap<Ticks, uint8_t> scheduled_;
  uint8_t data_ = 0;
  bool present_ = false;  // a byte stands in the data register
  bool taken_ = false;    // and the program has read it
  uint64_t taken_count_ = 0;
  uint64_t makes_count_ = 0;
  uint8_t last_make_ = 0;
  uint8_t port_b_ = 0;
  std::optional<KeyCode> held_;
  Ticks next_repeat_ = kNever;
  PortRange data_port_, control_port_;
};

}  // namespace pc
