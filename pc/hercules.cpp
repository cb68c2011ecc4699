/*
 * Keeps the registers of a monochrome graphics adapter and turns them into a picture on request.
 * Port writes only store values; nothing is drawn at that moment. The configuration is combined
 * with the mode when the picture is asked for, so the two ports may be written in either order.
 */
#include "pc/hercules.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace pc {

using namespace hgc;

Hercules::Hercules(Machine& machine)
    : machine_(machine),
      crt_ports_(machine.bus(), kCrtIndex, 2,
                 {[this](uint16_t p) { return read(p); }, [this](uint16_t p, uint8_t v) { write(p, v); }}),
      mode_port_(machine.bus(), kModeControl, 1, {nullptr, [this](uint16_t p, uint8_t v) { write(p, v); }}),
      config_port_(machine.bus(), kConfig, 1, {nullptr, [this](uint16_t p, uint8_t v) { write(p, v); }}) {}

Hercules::~Hercules() = default;

void Hercules::write(uint16_t port, uint8_t value) {
  switch (port) {
    case kCrtIndex: index_ = value & 0x1F; break;  // the 6845 decodes five index bits
    case kCrtData:
      // Indexes 18 to 31 pass the five-bit mask but have no register, so writes to them are
      // dropped.
      if (index_ < kCrtRegisters) crt_[index_] = value;
      break;
    case kModeControl: mode_ = value; break;
    case kConfig: config_ = value; break;
  }
}

uint8_t Hercules::read(uint16_t port) {
  if (port == kCrtData) return index_ < kCrtRegisters ? crt_[index_] : 0xFF;
  return 0xFF;  // the index register is write-only
}

bool Hercules::showing_graphics() const {
  // Both bits are needed: mode 0x0A with configuration 0x01 shows graphics, mode 0x02 alone stays
  // dark.
  constexpr uint8_t kBoth = kModeGraphics | kModeEnable;
  return (config_ & kConfigAllowGraphics) && (mode_ & kBoth) == kBoth;
}

uint32_t Hercules::displayed_page() const {
  return (mode_ & kModePage2) && (config_ & kConfigAllowPage2) ? kPage1 : kPage0;
}

void Hercules::picture(std::span<uint8_t, kPageBytes> out) const {
  if (!showing_graphics()) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  std::memcpy(out.data(), machine_.memory().real(displayed_page()), kPageBytes);
}

}  // namespace pc
