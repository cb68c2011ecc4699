// The I/O port space. Each device registers the ports it owns; a registration
// is an object that unregisters itself when destroyed, so a device's ports
// live exactly as long as the device. Reads of ports nobody owns give 0xFF,
// writes to them are dropped, as on an open ISA bus.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pc {

class PortBus;

struct PortHandler {
  std::function<uint8_t(uint16_t port)> read;               // may be empty: reads give 0xFF
  std::function<void(uint16_t port, uint8_t value)> write;  // may be empty: writes dropped
};

class PortRange {
 public:
  PortRange() = default;
  PortRange(PortBus& bus, uint16_t first, uint16_t count, PortHandler handler);
  PortRange(PortRange&&) noexcept;
  PortRange& operator=(PortRange&&) noexcept;
  PortRange(const PortRange&) = delete;
  PortRange& operator=(const PortRange&) = delete;
  ~PortRange();

 private:
  void release();
  PortBus* bus_ = nullptr;
  int id_ = -1;
};

// One port access as seen on the bus, for tests that compare port traffic
// with a documented sequence.
struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};

class PortBus {
 public:
  PortBus();
  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);

  // Records every access from now on (or stops recording).
  void record(bool on) {
    recording_ = on;
    if (on) log_.clear();
  }
  const std::vector<PortAccess>& log() const { return log_; }

 private:
  friend class PortRange;
  static constexpr size_t kMaxRanges = 255;  // an owner is one byte
  struct Entry {
    int id;
    uint16_t first, count;
    PortHandler handler;
  };
  int add(uint16_t first, uint16_t count, PortHandler handler);
  void remove(int id);
  void mark(const Entry& e, uint8_t owner);
  void note(const PortAccess& access);
  const Entry* find(uint16_t port) const {
    uint8_t owner = (*owners_)[port];
    return owner ? &entries_[owner - 1] : nullptr;
  }

  std::vector<Entry> entries_;
  // Each port's entry, 1 + its index in entries_, or 0 where nobody owns it:
  // a program polls ports far more often than devices come and go.
  std::unique_ptr<std::array<uint8_t, 0x10000>> owners_;
  int next_id_ = 0;
  bool recording_ = false;
  std::vector<PortAccess> log_;
};

}  // namespace pc
