#include "pc/port_bus.h"

#include <algorithm>
#include <stdexcept>

namespace pc {

PortRange::PortRange(PortBus& bus, uint16_t first, uint16_t count, PortHandler handler)
    : bus_(&bus), id_(bus.add(first, count, std::move(handler))) {}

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

int PortBus::add(uint16_t first, uint16_t count, PortHandler handler) {
  for (const Entry& e : entries_) {
    if (first < e.first + e.count && e.first < first + count) throw std::logic_error("port range registered twice");
  }
  entries_.push_back({next_id_, first, count, std::move(handler)});
  return next_id_++;
}

void PortBus::remove(int id) {
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

const PortBus::Entry* PortBus::find(uint16_t port) const {
  // Programs poll one device in bursts (a count read byte by byte, a status
  // port until ready): the range last hit is tried first.
  auto holds = [port](const Entry& e) { return port >= e.first && port < e.first + e.count; };
  if (last_hit_ < entries_.size() && holds(entries_[last_hit_])) return &entries_[last_hit_];
  for (size_t i = 0; i < entries_.size(); ++i)
    if (holds(entries_[i])) return &entries_[last_hit_ = i];
  return nullptr;
}

uint8_t PortBus::read(uint16_t port) {
  const Entry* e = find(port);
  uint8_t value = (e && e->handler.read) ? e->handler.read(port) : 0xFF;
  if (recording_) log_.push_back({false, port, value});
  return value;
}

void PortBus::write(uint16_t port, uint8_t value) {
  if (recording_) log_.push_back({true, port, value});
  const Entry* e = find(port);
  if (e && e->handler.write) e->handler.write(port, value);
}

}  // namespace pc
