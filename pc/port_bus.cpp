/*
 * Routes each port access to the handler that owns the port, through a table of one byte per port
 * that gives a position in entries_. A PortRange adds its entry when built and removes it when
 * released; it keeps the bus's address, so the bus must outlive it.
 */
#include "pc/port_bus.h"

#include <algorithm>
#include <stdexcept>

namespace pc {

PortRange::PortRange(PortBus& bus, uint16_t first, uint16_t count, PortHandler handler)
    : bus_(&bus), id_(bus.add(first, count, std::move(handler))) {}

// Only the registration moves. The handler stays in the bus, so an object whose address it
// captured must not move.
PortRange::PortRange(PortRange&& other) noexcept : bus_(other.bus_), id_(other.id_) { other.bus_ = nullptr; }

PortRange& PortRange::operator=(PortRange&& other) noexcept {
  if (this != &other) {
    release();
    bus_ = other.bus_;
    id_ = other.id_;
    other.bus_ = nullptr;
  }
  return *this;
}

PortRange::~PortRange() { release(); }

void PortRange::release() {
  if (bus_) bus_->remove(id_);
  bus_ = nullptr;
}

PortBus::PortBus() : owners_(std::make_unique<std::array<uint8_t, 0x10000>>()) { owners_->fill(0); }

int PortBus::add(uint16_t first, uint16_t count, PortHandler handler) {
  // The checks come before any change, so a range they reject leaves the bus as it was.
  if (first + count > 0x10000) throw std::logic_error("port range beyond the port space");
  for (const Entry& e : entries_) {
    if (first < e.first + e.count && e.first < first + count) throw std::logic_error("port range registered twice");
  }
  if (entries_.size() == kMaxRanges) throw std::logic_error("too many port ranges");
  entries_.push_back({next_id_, first, count, std::move(handler)});
  mark(entries_.back(), static_cast<uint8_t>(entries_.size()));
  return next_id_++;
}

// Ids stay fixed while positions shift: with three entries, removing the first turns owner bytes 2
// and 3 into 1 and 2.
void PortBus::remove(int id) {
  auto gone = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  if (gone == entries_.end()) return;
  mark(*gone, 0);
  size_t from = static_cast<size_t>(gone - entries_.begin());
  entries_.erase(gone);
  // The ranges behind it moved up one place.
  for (size_t i = from; i < entries_.size(); ++i) mark(entries_[i], static_cast<uint8_t>(i + 1));
}

void PortBus::mark(const Entry& e, uint8_t owner) { std::fill_n(owners_->begin() + e.first, e.count, owner); }

uint8_t PortBus::read(uint16_t port) {
  const Entry* e = find(port);
  uint8_t value = (e && e->handler.read) ? e->handler.read(port) : 0xFF;
  if (recording_) note({false, port, value});
  return value;
}

void PortBus::write(uint16_t port, uint8_t value) {
  // Noted before the handler runs, so accesses the handler itself makes come after this one in the
  // log.
  if (recording_) note({true, port, value});
  const Entry* e = find(port);
  if (e && e->handler.write) e->handler.write(port, value);
}

// Kept out of the accesses themselves, which are far more often made with
// nothing recorded.
[[gnu::noinline]] void PortBus::note(const PortAccess& access) { log_.push_back(access); }

}  // namespace pc
