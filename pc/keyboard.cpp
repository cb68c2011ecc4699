/*
 * Carries key bytes from the host to the program through a queue and a one-byte data register.
 * Bytes with a machine time wait in a time-ordered map until the scheduler calls on_event, which
 * passes them to feed; present_next then moves them one by one into the register and raises the
 * interrupt. A read followed by the acknowledge pulse brings the next byte.
 */
#include "pc/keyboard.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

std::optional<KeyCode> key_by_name(std::string_view name) {
  struct Named {
    std::string_view name;
    KeyCode key;
  };
  static constexpr Named kNamed[] = {{"esc", {scan::kEscape}},       {"space", {scan::kSpace}},
                                     {"enter", {scan::kEnter}},      {"up", {scan::kUp, true}},
                                     {"down", {scan::kDown, true}},  {"left", {scan::kLeft, true}},
                                     {"right", {scan::kRight, true}}};
  for (const Named& n : kNamed)
    if (n.name == name) return n.key;
  // The letter keys row by row, with the make code of each row's first key.
  struct Row {
    std::string_view letters;
    uint8_t first;
  };
  static constexpr Row kRows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
  if (name.size() == 1)
    for (const Row& r : kRows)
      if (auto at = r.letters.find(name[0]); at != std::string_view::npos)
        return KeyCode{static_cast<uint8_t>(r.first + at)};
  return std::nullopt;
}

Keyboard::Keyboard(Machine& machine) : machine_(machine) {
  data_port_ = PortRange(machine.bus(), 0x60, 1, {[this](uint16_t p) { return read(p); }, nullptr});
  control_port_ = PortRange(machine.bus(), 0x61, 1,
                            {[this](uint16_t p) { return read(p); }, [this](uint16_t p, uint8_t v) { write(p, v); }});
  machine.scheduler().add(this);
}

Keyboard::~Keyboard() { machine_.scheduler().remove(this); }

void Keyboard::feed(uint8_t byte) {
  queue_.push_back(byte);
  // With the register occupied the byte only queues; the acknowledge in write() fetches it later.
  if (!present_) present_next();
}

void Keyboard::feed_at(Ticks at, uint8_t byte) {
  scheduled_.emplace(at, byte);
  // The new byte may be due before the event the scheduler knew of.
  machine_.scheduler().retime(this);
}

void Keyboard::press_at(Ticks at, KeyCode key, Ticks hold) {
  // Prefix and code share one time and rely on the map keeping insertion order: up sends E0 48,
  // then E0 C8 after the hold.
  if (key.extended) feed_at(at, scan::kExtended);
  feed_at(at, key.make);
  if (key.extended) feed_at(at + hold, scan::kExtended);
  feed_at(at + hold, static_cast<uint8_t>(key.make | scan::kBreak));
}

void Keyboard::hold(KeyCode key) {
  if (held_) return;
  held_ = key;
  next_repeat_ = machine_.now();
  // Called directly so that the first make code goes out now; this also sets the time of the first
  // repeat.
  on_event(next_repeat_);
  machine_.scheduler().retime(this);
}

Ticks Keyboard::next_event() const {
  return std::min(scheduled_.empty() ? kNever : scheduled_.begin()->first, next_repeat_);
}

void Keyboard::on_event(Ticks at) {
  while (!scheduled_.empty() && scheduled_.begin()->first <= at) {
    feed(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
  if (held_ && next_repeat_ <= at) {
    // A repeat waits while the interface still holds an earlier byte, as the
    // keyboard's buffer did: while nobody reads the port, no bytes pile up.
    if (!present_ && queue_.empty()) {
      if (held_->extended) feed(scan::kExtended);
      feed(held_->make);
    }
    // The next repeat is set even when this one was skipped, so next_event() moves on past the
    // present time.
    next_repeat_ = at + kRepeatTicks;
  }
}

void Keyboard::present_next() {
  present_ = false;
  taken_ = false;
  // data_ keeps its old value here, so reading the port again returns the last byte.
  if (queue_.empty()) return;
  data_ = queue_.front();
  queue_.pop_front();
  present_ = true;
  machine_.raise_irq(kLine);
}

uint8_t Keyboard::read(uint16_t port) {
  if (port == 0x61) return port_b_;
  // Only the first read of a byte counts; a handler may read the port repeatedly without changing
  // the totals.
  if (present_ && !taken_) {
    taken_ = true;
    ++taken_count_;
    if (!(data_ & scan::kBreak)) {
      ++makes_count_;
      last_make_ = data_;
    }
  }
  return data_;
}

void Keyboard::write(uint16_t, uint8_t value) {
  bool falling = (port_b_ & kAcknowledge) && !(value & kAcknowledge);
  port_b_ = value;
  // A pulse before the byte was read leaves it in place, so no byte is lost to an early
  // acknowledge.
  if (falling && taken_) present_next();
}

}  // namespace pc
